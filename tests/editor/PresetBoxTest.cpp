// The preset box: its menu, choosing a preset from it, and the shown name
// with its modified marker following edits, undo and restored states.
#include "ParameterGestures.h"

#include "editor/Presets.h"

namespace
{
using editortest::click;
using editortest::EditorTest;
using editortest::param;
using editortest::ParameterGestures;
using editortest::realValue;
using editortest::setReal;

// Fixture that builds a real panel on the fixture's processor; the panel's int callback is given a
// lambda that ignores its argument.
class PresetBox : public EditorTest
{
protected:
    std::unique_ptr<VantorPanel> panel;

    // Each call replaces the panel, destroying the one before, so a test can reopen after changing
    // the state.
    void open() { panel = std::make_unique<VantorPanel> (processor, [] (int) {}); }

    juce::ComboBox& box() { return panel->presetBox; }

    // What the user does: pick the item with this id from the box's menu.
    void choose (int id) { box().setSelectedId (id, juce::sendNotificationSync); }

    // What the panel timer does every sixth tick; a disabled button takes no click.
    void slowRefresh() { panel->refreshABControls(); }

    // Menu ids are the table index plus one, so id 0 stays free for "nothing selected": index 1
    // must show id 2 and the text "Vocal Gentle".
    void expectShowsSelected (int index)
    {
        EXPECT_EQ (box().getSelectedId(), index + 1);
        EXPECT_EQ (box().getText(), presetTable[(size_t) index].name);
        EXPECT_EQ (panel->presetIndex, index);
        EXPECT_FALSE (panel->presetModified);
    }

    // A modified preset leaves the box with no selected id and only its text, the name plus " *",
    // while presetIndex still keeps the index, which lets a later edit back clear the mark.
    void expectShowsModified (int index)
    {
        EXPECT_EQ (box().getSelectedId(), 0);
        EXPECT_EQ (box().getText(), juce::String (presetTable[(size_t) index].name) + " *");
        EXPECT_EQ (panel->presetIndex, index);
        EXPECT_TRUE (panel->presetModified);
    }
};

TEST_F (PresetBox, TheMenuListsEveryPresetUnderItsHeading)
{
    open();
    juce::StringArray entries;

    // Section headings are walked too and kept in brackets, so the order of headings and names is
    // checked in one comparison.
    for (juce::PopupMenu::MenuItemIterator it (*box().getRootMenu()); it.next();)
    {
        const auto& item = it.getItem();
        if (item.isSectionHeader)
            entries.add ("[" + item.text + "]");
        else
        {
            entries.add (item.text);
            EXPECT_EQ (item.itemID, Presets::indexOfName (item.text) + 1) << item.text;
            EXPECT_TRUE (item.isEnabled) << item.text;
            EXPECT_FALSE (item.isTicked) << item.text;
        }
    }

    const juce::StringArray expected {
        "Default",
        "[Vocals]", "Vocal Gentle", "Vocal Leveler", "Vocal Upfront", "Vocal Peak Limit", "Vocal Bright Control",
        "[Bass]", "Bass Even", "Bass Tight Limit",
        "[Drums]", "Drum Bus Glue", "Drums Parallel Squash",
        "[Instruments]", "Keys Even", "Lead Smooth", "Pad Glue",
        "[Mix Bus]", "Mix Bus Gentle", "Mix Bus Parallel", "Mix Bus M/S Glue",
    };
    EXPECT_EQ (entries, expected);
    // Getting 16 items from 21 entries means the five headings are not counted as items.
    EXPECT_EQ (box().getNumItems(), 16);
}

TEST_F (PresetBox, ANewInstanceShowsDefaultSelected)
{
    open();
    expectShowsSelected (0);
    // Default is shown although no "preset" name has been written into the state.
    EXPECT_FALSE (processor.parameterState.state.hasProperty ("preset"));
}

TEST_F (PresetBox, ChoosingAPresetAppliesItAndSelectsIt)
{
    open();
    // Id 2 is table index 1, Vocal Gentle, whose reduction is 0.25513.
    choose (2);

    expectShowsSelected (1);
    EXPECT_NEAR (realValue (processor, "reduction"), 0.25513f, 1e-6f);
    EXPECT_EQ (processor.stateProperty ("preset").toString(), "Vocal Gentle");
}

TEST_F (PresetBox, TurningTheReductionKnobMarksThePresetAndTurningItBackClearsTheMark)
{
    open();
    choose (2);

    panel->strips[0].reductionKnob.setValue (0.4, juce::sendNotificationSync);
    slowRefresh();
    expectShowsModified (1);

    // Back within 0.00005 of the preset's reduction still counts as the preset, so after the
    // refresh the mark goes.
    panel->strips[0].reductionKnob.setValue (0.25513 + 0.00005, juce::sendNotificationSync);
    slowRefresh();
    expectShowsSelected (1);
}

TEST_F (PresetBox, ChoosingTheShownModifiedPresetAppliesItAgain)
{
    open();
    choose (2);
    setReal (processor, "gain", 0.6f);
    slowRefresh();
    expectShowsModified (1);

    // Counting starts here so only the second choice is measured.
    ParameterGestures gestures (processor);
    // The box shows no selected id while modified, so picking id 2 is a real selection change and
    // applies the preset again.
    choose (2);

    expectShowsSelected (1);
    EXPECT_NEAR (realValue (processor, "gain"), 0.25464f, 1e-6f);
    gestures.expectOneGesturePerMovedParameter();
    // Only gain was off, so exactly one parameter moves, back to 0.25464.
    EXPECT_EQ (gestures.movedCount(), 1);
}

TEST_F (PresetBox, ChoosingTheSelectedItemAgainAppliesNothing)
{
    open();
    choose (3);
    ParameterGestures gestures (processor);
    // Id 3 is already selected, so picking it again applies nothing and gives no parameter a
    // gesture.
    choose (3);
    EXPECT_EQ (gestures.totalGestures(), 0);
}

TEST_F (PresetBox, UndoAfterAPresetShowsTheEarlierPresetAgain)
{
    open();
    choose (10); // Drums Parallel Squash
    // The refresh records the preset's step, which enables UNDO; without it the disabled button
    // would take no click.
    slowRefresh();

    click (panel->undoButton);
    expectShowsSelected (0);
    // Default's mix is 1.0; Drums Parallel Squash's is 0.4.
    EXPECT_EQ (realValue (processor, "mix"), 1.0f);

    click (panel->redoButton);
    expectShowsSelected (9);
    EXPECT_NEAR (realValue (processor, "mix"), 0.4f, 1e-6f);
}

TEST_F (PresetBox, UndoingAnEditBackIntoThePresetClearsTheMark)
{
    open();
    choose (5);
    slowRefresh();
    // Setting a value without a gesture stands in for automation, so no step is recorded before
    // the undo.
    setReal (processor, "lsOn", 1.0f); // automation: not recorded yet
    slowRefresh();
    expectShowsModified (4);

    // Undo goes back to the recorded preset settings, which match entry 4 again, so the mark
    // clears.
    click (panel->undoButton);
    expectShowsSelected (4);
    EXPECT_EQ (realValue (processor, "lsOn"), 0.0f);
}

TEST_F (PresetBox, ARestoredNameOfNoPresetIsShownAsItStands)
{
    // "My Mix" is no table name; it is saved with an off-preset reduction and restored into a new
    // processor and panel.
    processor.setStateProperty ("preset", "My Mix");
    setReal (processor, "reduction", 0.9f);
    juce::MemoryBlock saved;
    processor.getStateInformation (saved);

    VantorProcessor restored;
    restored.setStateInformation (saved.getData(), (int) saved.getSize());
    VantorPanel restoredPanel (restored, [] (int) {});

    EXPECT_EQ (restoredPanel.presetBox.getText(), "My Mix");
    EXPECT_EQ (restoredPanel.presetBox.getSelectedId(), 0);
    // An index of -1 means the name found no entry; the name is shown unchanged and unmarked.
    EXPECT_EQ (restoredPanel.presetIndex, -1);
    EXPECT_FALSE (restoredPanel.presetModified);

    setReal (restored, "gain", 0.1f);
    restoredPanel.refreshABControls();
    EXPECT_EQ (restoredPanel.presetBox.getText(), "My Mix") << "never marked modified";
}

TEST_F (PresetBox, AStoredPresetThatNoLongerMatchesOpensMarked)
{
    // Entry 13 is applied before any panel exists, then moved off, so the panel must detect the
    // mismatch when it opens.
    Presets::applyPreset (processor, 13);
    setReal (processor, "scHz", 200.0f);
    open();
    expectShowsModified (13);
}

TEST_F (PresetBox, SlotSwitchesCarryTheirPresetNames)
{
    open();
    choose (7); // Bass Even in A
    // Copying A into B first and then choosing Pad Glue on B gives each slot its own preset name.
    click (panel->copySlotButton);
    click (panel->slotBButton);
    choose (13); // Pad Glue in B
    slowRefresh();

    click (panel->slotAButton);
    // Index 6 is Bass Even in A, index 12 is Pad Glue in B.
    expectShowsSelected (6);
    click (panel->slotBButton);
    expectShowsSelected (12);
}
} // namespace
