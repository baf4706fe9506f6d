// The panel's top bar, painting and timer in their first, reduced form: the
// top-bar controls are shown with the MATCH switch attached and the size box
// working; the slot, undo, preset and graph-view wiring, the meters, graphs
// and the timer's work follow.
#include "editor/VantorPanel.h"

#include "editor/Palette.h"

#include "processor/VantorProcessor.h"

namespace
{
void styleBox (juce::ComboBox& box)
{
    box.setColour (juce::ComboBox::backgroundColourId, Palette::panelFill);
    box.setColour (juce::ComboBox::textColourId, Palette::lightText);
    box.setColour (juce::ComboBox::outlineColourId, Palette::comboOutline);
    box.setColour (juce::ComboBox::arrowColourId, Palette::dimText);
}
} // namespace

void VantorPanel::setupTopBar()
{
    for (auto* button : { &slotAButton, &slotBButton, &copySlotButton, &undoButton, &redoButton, &matchButton,
                          &spectrumButton, &historyButton })
    {
        styleButton (*button);
        addAndMakeVisible (*button);
    }

    matchButton.setClickingTogglesState (true);
    matchAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (processor.parameterState,
                                                                                              "match", matchButton);

    for (auto* box : { &presetBox, &sizeBox })
    {
        styleBox (*box);
        addAndMakeVisible (*box);
    }

    for (int percent = 50; percent <= 200; percent += 25)
        sizeBox.addItem (juce::String (percent) + " %", percent);

    sizeBox.onChange = [this] { onSizeComboChanged(); };
}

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

void VantorPanel::timerCallback()
{
}
