// Painting of the panel: background, channel headers, VU meters, name plate,
// logo and the graph area.
#include "editor/VantorPanel.h"

#include "editor/Palette.h"

void VantorPanel::paint (juce::Graphics& g)
{
    if (backgroundImage.isValid())
        g.drawImage (backgroundImage, getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit);
    else
        g.fillAll (Palette::panelFill);

    if (plateImage.isValid())
        g.drawImage (plateImage, plateBounds.toFloat(), juce::RectanglePlacement::centred);

    if (logoImage.isValid())
        g.drawImage (logoImage, logoBounds.toFloat(), juce::RectanglePlacement::centred);
}
