// The top bar: slot, copy, undo and redo buttons, MATCH, the graph-view
// buttons, the preset box and the size box.
#include "editor/VantorPanel.h"

#include "editor/Palette.h"
#include "editor/Presets.h"
#include "editor/TopBarTexts.h"

#include "processor/VantorProcessor.h"

namespace
{
// These are keys into the processor's stored state. slowRefresh reads "graphView" by its literal
// name, which must stay identical to this one.
const juce::Identifier presetProperty ("preset");
const juce::Identifier graphViewProperty ("graphView");

// Alpha applied to undo and redo while they are disabled.
constexpr float disabledAlpha = 0.45f;

void styleBox (juce::ComboBox& box)
{
    box.setColour (juce::ComboBox::backgroundColourId, Palette::panelFill);
    box.setColour (juce::ComboBox::textColourId, Palette::lightText);
    box.setColour (juce::ComboBox::outlineColourId, Palette::comboOutline);
    box.setColour (juce::ComboBox::arrowColourId, Palette::dimText);
}

// The history view is 1; every other stored value stands for the spectrum.
int graphViewOf (const juce::var& stored)
{
    return (int) stored == 1 ? 1 : 0;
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
    // The attachment ties the MATCH toggle to the match parameter, so clicks and parameter changes
    // follow each other.
    matchAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (processor.parameterState,
                                                                                              parameterids::match, matchButton);

    slotAButton.onClick = [this] { onSlotAClicked(); };
    slotBButton.onClick = [this] { onSlotBClicked(); };
    copySlotButton.onClick = [this] { onCopySlotClicked(); };
    undoButton.onClick = [this] { onUndoClicked(); };
    redoButton.onClick = [this] { onRedoClicked(); };
    spectrumButton.onClick = [this] { onSpectrumClicked(); };
    historyButton.onClick = [this] { onGrHistoryClicked(); };

    for (auto* box : { &presetBox, &sizeBox })
    {
        styleBox (*box);
        addAndMakeVisible (*box);
    }

    fillPresetMenu();
    presetBox.onChange = [this] { onPresetComboChanged(); };

    // Seven sizes: 50, 75, 100, 125, 150, 175 and 200. Each item's ID is its percentage.
    for (int percent = 50; percent <= 200; percent += 25)
        sizeBox.addItem (juce::String (percent) + " %", percent);

    sizeBox.onChange = [this] { onSizeComboChanged(); };

    // The stored view is written back only if it differs, so opening the panel does not rewrite
    // the state.
    setGraphView (graphViewOf (processor.stateProperty (graphViewProperty)));

    // The timer reacts only to loads and history steps from here on.
    lastHistoryApplyCount = feed.historyApplyCount();
    // The baselines are taken after setGraphView, so the timer treats only later loads and history
    // steps as changes.
    lastStateLoadCount = feed.stateLoadCount();

    refreshPresetDisplay();
    refreshABControls();
}

void VantorPanel::fillPresetMenu()
{
    presetBox.clear (juce::dontSendNotification);
    // Starting from "-" makes the first entry count as a category change. Headings are added only
    // for non-empty categories. Example: the categories "", "Drums", "Drums" give a single "Drums"
    // heading.
    juce::String previousCategory ("-");

    for (int i = 0; i < numPresets; ++i)
    {
        const auto& entry = presetTable[(size_t) i];

        if (previousCategory != entry.category)
        {
            previousCategory = entry.category;
            if (previousCategory.isNotEmpty())
                presetBox.addSectionHeading (previousCategory);
        }

        // IDs are index + 1 because a ComboBox treats ID 0 as no selection. onPresetComboChanged
        // subtracts the 1 again.
        presetBox.addItem (entry.name, i + 1);
    }
}

void VantorPanel::onPresetComboChanged()
{
    const int id = presetBox.getSelectedId();

    // An ID of 0, meaning typed text or no selection, applies nothing.
    if (id > 0)
        applyPreset (id - 1);
}

void VantorPanel::applyPreset (int index)
{
    Presets::applyPreset (processor, index);
    refreshPresetDisplay();
}

bool VantorPanel::presetMatches (int index) const
{
    return Presets::presetMatches (processor.parameterState, index);
}

void VantorPanel::refreshPresetDisplay()
{
    const auto stored = processor.stateProperty (presetProperty).toString();
    // A stored name that is not in the table gives -1. It is then shown as plain text, never
    // marked modified.
    presetIndex = Presets::indexOfName (stored);
    presetModified = presetIndex >= 0 && ! presetMatches (presetIndex);

    if (presetIndex < 0)
        presetBox.setText (stored, juce::dontSendNotification);
    else if (presetModified)
        presetBox.setText (juce::String (presetTable[(size_t) presetIndex].name) + " *", juce::dontSendNotification);
    else
        presetBox.setSelectedId (presetIndex + 1, juce::dontSendNotification);
}

void VantorPanel::refreshABControls()
{
    // Slot 0 lights A and slot 1 lights B. Any other value leaves both buttons off.
    const int active = feed.activeSlot();
    slotAButton.setToggleState (active == 0, juce::dontSendNotification);
    slotBButton.setToggleState (active == 1, juce::dontSendNotification);
    copySlotButton.setButtonText (TopBarTexts::copyText (active));

    undoButton.setEnabled (isUndoAvailable());
    redoButton.setEnabled (isRedoAvailable());

    for (auto* button : { &undoButton, &redoButton })
        button->setAlpha (button->isEnabled() ? 1.0f : disabledAlpha);

    refreshMatchText();

    // The parameters have moved into or out of the shown preset since the last display.
    if (presetIndex >= 0 && presetModified == presetMatches (presetIndex))
        refreshPresetDisplay();
}

// Settles a gesture whose end the processor has not yet recorded, so the
// button shows what a click would do now.
bool VantorPanel::isUndoAvailable()
{
    // Checking availability changes processor state. Because refreshABControls calls it on every
    // slow tick, a pending gesture is settled within one slow refresh.
    processor.flushPendingGesture();
    processor.clearHistoryIfRequested();
    const int position = processor.historyPosition;

    // At the first step, undo first records the live settings if they differ
    // from it, and then returns to it.
    if (position == 0)
        return ! processor.makeHistoryEntry().isSameAs (processor.history.front());

    // Any negative position gives false.
    return position > 0;
}

bool VantorPanel::isRedoAvailable()
{
    processor.flushPendingGesture();
    processor.clearHistoryIfRequested();
    const int position = processor.historyPosition;
    // Redo needs a later entry. Example: position 2 in a history of 4 gives 3 < 4, so redo is
    // available. A negative position gives false.
    return position >= 0 && position + 1 < (int) processor.history.size();
}

void VantorPanel::refreshMatchText()
{
    const auto match = feed.levelMatch();

    // The button repaints only when its text really changes.
    matchButton.setButtonText (TopBarTexts::matchText (matchButton.getToggleState(), match.valid, match.gainDb));
}

void VantorPanel::setGraphView (int view)
{
    // Any view other than 1 is treated as the spectrum (0).
    graphView = view == 1 ? 1 : 0;
    spectrumButton.setToggleState (graphView != 1, juce::dontSendNotification);
    historyButton.setToggleState (graphView == 1, juce::dontSendNotification);

    if ((int) processor.stateProperty (graphViewProperty) != graphView)
        processor.setStateProperty (graphViewProperty, graphView);

    repaint (keyArea);
}

void VantorPanel::onSlotAClicked()
{
    // Each click handler refreshes the buttons immediately instead of waiting up to six ticks for
    // the slow refresh.
    processor.selectSlot (0);
    refreshABControls();
}

void VantorPanel::onSlotBClicked()
{
    processor.selectSlot (1);
    refreshABControls();
}

void VantorPanel::onCopySlotClicked()
{
    processor.copyToOtherSlot();
    refreshABControls();
}

void VantorPanel::onUndoClicked()
{
    processor.undo();
    refreshABControls();
}

void VantorPanel::onRedoClicked()
{
    processor.redo();
    refreshABControls();
}

void VantorPanel::onSpectrumClicked()
{
    setGraphView (0);
}

void VantorPanel::onGrHistoryClicked()
{
    setGraphView (1);
}
