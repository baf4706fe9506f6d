// The panel's top bar, painting and timer in their first, reduced form: the
// top-bar controls are shown with the MATCH switch attached and the size box
// working; the slot, undo, preset and graph-view wiring, the meters, graphs
// and the timer's work follow.
#include "editor/VantorPanel.h"

#include "processor/VantorProcessor.h"

namespace
{
void styleBox (juce::ComboBox& box)
{
    box.setColour (juce::ComboBox::backgroundColourId, juce::Colour (0xff1d2024));
    box.setColour (juce::ComboBox::textColourId, juce::Colour (0xffd8d4c8));
    box.setColour (juce::ComboBox::outlineColourId, juce::Colour (0xff2a2e34));
    box.setColour (juce::ComboBox::arrowColourId, juce::Colour (0xff6c7078));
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
        g.fillAll (juce::Colour (0xff1d2024));

    if (plateImage.isValid())
        g.drawImage (plateImage, plateBounds.toFloat(), juce::RectanglePlacement::centred);

    if (logoImage.isValid())
        g.drawImage (logoImage, logoBounds.toFloat(), juce::RectanglePlacement::centred);
}

void VantorPanel::timerCallback()
{
}
