// The top bar: slot, copy, undo and redo buttons, MATCH, the graph-view
// buttons, the preset box and the size box.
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

void VantorPanel::refreshPresetDisplay()
{
}

void VantorPanel::refreshABControls()
{
}
