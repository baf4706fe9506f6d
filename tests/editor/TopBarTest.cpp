// The top bar: what each button does per click, the slot toggles and copy
// text, UNDO and REDO enablement across history positions, the MATCH text and
// the graph view stored in the state.
#include "ParameterGestures.h"

#include "editor/Palette.h"
#include "editor/TopBarTexts.h"

#include <limits>

namespace
{
using editortest::click;
using editortest::EditorTest;
using editortest::GestureCounter;
using editortest::param;
using editortest::ParameterGestures;
using editortest::realValue;
using editortest::setReal;

// Fixture for the top bar; each test opens a panel on the fixture's processor.
class TopBar : public EditorTest
{
protected:
    std::unique_ptr<VantorPanel> panel;

    void open() { panel = std::make_unique<VantorPanel> (processor, [] (int) {}); }

    // What the panel timer does every sixth tick; a disabled button takes no click.
    void slowRefresh() { panel->refreshABControls(); }

    // What a knob does for one drag: begin, set, end.
    void drag (const char* id, float normalised)
    {
        // Begin, set, end in this order is the gesture history records; setReal sets without one.
        auto& p = param (processor, id);
        p.beginChangeGesture();
        p.setValueNotifyingHost (normalised);
        p.endChangeGesture();
    }

    // Disabled buttons are dimmed to alpha 0.45 and enabled ones are opaque, checked within 0.003.
    void expectUndoRedo (bool undo, bool redo, const char* where)
    {
        EXPECT_EQ (panel->undoButton.isEnabled(), undo) << where;
        EXPECT_EQ (panel->redoButton.isEnabled(), redo) << where;
        EXPECT_NEAR (panel->undoButton.getAlpha(), undo ? 1.0f : 0.45f, 0.003f) << where;
        EXPECT_NEAR (panel->redoButton.getAlpha(), redo ? 1.0f : 0.45f, 0.003f) << where;
    }

    // One recorded edit, undone from the window.
    void openAtTheFirstOfTwoSteps()
    {
        // One drag, recorded by the refresh, then undone: two entries at position 0, where UNDO is
        // off because the live settings equal that step.
        open();
        drag ("reduction", 0.8f);
        slowRefresh();
        click (panel->undoButton);
        ASSERT_EQ (processor.history.size(), 2u);
        ASSERT_EQ (processor.historyPosition, 0);
        expectUndoRedo (false, true, "the live settings are the first step");
    }

    void expectView (int view, const juce::String& where)
    {
        // View 1 is the history view; every other value shows the spectrum.
        EXPECT_EQ (panel->graphView, view) << where;
        EXPECT_EQ (panel->historyButton.getToggleState(), view == 1) << where;
        EXPECT_EQ (panel->spectrumButton.getToggleState(), view != 1) << where;
    }

    void expectSlot (int active)
    {
        EXPECT_EQ (processor.activeSlot.load(), active);
        EXPECT_EQ (panel->slotAButton.getToggleState(), active == 0);
        EXPECT_EQ (panel->slotBButton.getToggleState(), active == 1);
        // The copy text names the direction from the active slot: A copies into B.
        EXPECT_EQ (panel->copySlotButton.getButtonText(), active == 0 ? "A > B" : "B > A");
    }
};

// Counts writes of one property of the state tree.
class PropertyWrites : private juce::ValueTree::Listener
{
public:
    // Listens to the whole tree but counts only changes of one property; the listener is removed
    // in the destructor so the tree cannot call it after it is gone.
    PropertyWrites (juce::ValueTree treeToWatch, juce::Identifier name) : tree (treeToWatch), property (name)
    {
        tree.addListener (this);
    }
    ~PropertyWrites() override { tree.removeListener (this); }

    int count = 0;

private:
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& changed) override
    {
        count += changed == property ? 1 : 0;
    }

    juce::ValueTree tree;
    juce::Identifier property;
};

TEST_F (TopBar, ButtonsAndBoxesHaveTheirColoursAndAreShown)
{
    open();
    juce::TextButton* buttons[] { &panel->slotAButton, &panel->slotBButton, &panel->copySlotButton,
                                  &panel->undoButton, &panel->redoButton, &panel->matchButton,
                                  &panel->spectrumButton, &panel->historyButton };

    for (auto* b : buttons)
    {
        EXPECT_TRUE (b->isVisible()) << b->getButtonText();
        EXPECT_EQ (b->findColour (juce::TextButton::buttonColourId), Palette::panelFill);
        EXPECT_EQ (b->findColour (juce::TextButton::buttonOnColourId), Palette::accent);
        EXPECT_EQ (b->findColour (juce::TextButton::textColourOffId), Palette::dimText);
        EXPECT_EQ (b->findColour (juce::TextButton::textColourOnId), Palette::panelFill);
        // Only the MATCH button toggles itself on a click; the others get their state from the
        // panel.
        EXPECT_EQ (b->getClickingTogglesState(), b == &panel->matchButton) << b->getButtonText();
    }

    for (auto* box : { &panel->presetBox, &panel->sizeBox })
    {
        EXPECT_TRUE (box->isVisible());
        EXPECT_EQ (box->findColour (juce::ComboBox::backgroundColourId), Palette::panelFill);
        EXPECT_EQ (box->findColour (juce::ComboBox::textColourId), Palette::lightText);
        EXPECT_EQ (box->findColour (juce::ComboBox::outlineColourId), Palette::comboOutline);
        EXPECT_EQ (box->findColour (juce::ComboBox::arrowColourId), Palette::dimText);
    }
}

// ---------------------------------------------------------------------------
// One click, one action

TEST_F (TopBar, ClickingBSwitchesTheSlotWithOneGesturePerMovedParameter)
{
    open();
    // Copying first makes both slots equal, so after the two drags on A exactly reduction and emph
    // differ; switching to B moves those two and adds one step.
    click (panel->copySlotButton);
    drag ("reduction", 0.9f);
    drag ("emph", 0.5f);
    slowRefresh();
    const auto steps = processor.history.size();

    ParameterGestures gestures (processor);
    click (panel->slotBButton);

    expectSlot (1);
    gestures.expectOneGesturePerMovedParameter();
    EXPECT_EQ (gestures.movedCount(), 2);
    EXPECT_EQ (processor.history.size(), steps + 1);

    ParameterGestures again (processor);
    // Clicking the slot already active does nothing.
    click (panel->slotBButton);
    EXPECT_EQ (again.totalGestures(), 0) << "the active slot is ignored";
    expectSlot (1);

    click (panel->slotAButton);
    expectSlot (0);
    // A kept the 0.9 it held when B was chosen.
    EXPECT_NEAR (param (processor, "reduction").getValue(), 0.9f, 1e-6f);
}

TEST_F (TopBar, ClickingCopyMakesTheOtherSlotEqualWithoutSettingAParameter)
{
    open();
    drag ("gain", 0.8f);
    slowRefresh();
    const auto steps = processor.history.size();

    ParameterGestures gestures (processor);
    click (panel->copySlotButton);

    EXPECT_EQ (gestures.totalGestures(), 0);
    // The copy sets no parameter but must add one or two history steps.
    EXPECT_LE (processor.history.size(), steps + 2);
    EXPECT_GT (processor.history.size(), steps);
    expectSlot (0);

    click (panel->slotBButton);
    EXPECT_NEAR (param (processor, "gain").getValue(), 0.8f, 1e-6f) << "B now holds what A held";
    EXPECT_EQ (panel->copySlotButton.getButtonText(), "B > A");
}

TEST_F (TopBar, ClickingUndoAndRedoStepsOnceWithOneGesturePerMovedParameter)
{
    open();
    drag ("reduction", 0.8f);
    drag ("mix", 0.3f);
    slowRefresh();
    // Two drags before one refresh give one step, so history holds two entries: before and after.
    ASSERT_EQ (processor.history.size(), 2u);

    ParameterGestures undoGestures (processor);
    click (panel->undoButton);
    undoGestures.expectOneGesturePerMovedParameter();
    EXPECT_EQ (undoGestures.movedCount(), 2);
    // Undo moves both dragged parameters back at once and reaches position 0.
    EXPECT_EQ (processor.historyPosition, 0);

    ParameterGestures redoGestures (processor);
    click (panel->redoButton);
    redoGestures.expectOneGesturePerMovedParameter();
    EXPECT_EQ (redoGestures.movedCount(), 2);
    EXPECT_EQ (processor.historyPosition, 1);
    EXPECT_NEAR (param (processor, "mix").getValue(), 0.3f, 1e-6f);
}

TEST_F (TopBar, ClickingMatchIsOneGestureThatTogglesLevelMatch)
{
    open();

    for (int i = 1; i <= 2; ++i)
    {
        GestureCounter counter (param (processor, "match"));
        click (panel->matchButton);
        // The first click turns match on (1), the second off (0), each with one begin and one end.
        EXPECT_EQ (realValue (processor, "match"), (float) (i % 2));
        EXPECT_EQ (counter.begins, 1);
        EXPECT_EQ (counter.ends, 1);
    }
    EXPECT_TRUE (processor.history.empty()) << "match is not a tracked parameter";
}

TEST_F (TopBar, TheGraphViewButtonsSetNoParameterAndStoreTheView)
{
    open();
    ParameterGestures gestures (processor);
    PropertyWrites writes (processor.parameterState.state, "graphView");

    click (panel->historyButton);
    expectView (1, "history clicked");
    EXPECT_EQ ((int) processor.stateProperty ("graphView"), 1);

    click (panel->historyButton);
    // A click on the view already shown writes nothing, so the count stays at 1.
    EXPECT_EQ (writes.count, 1) << "the shown view again writes nothing";

    click (panel->spectrumButton);
    expectView (0, "spectrum clicked");
    EXPECT_EQ ((int) processor.stateProperty ("graphView"), 0);

    click (panel->spectrumButton);
    EXPECT_EQ (writes.count, 2);
    EXPECT_EQ (gestures.totalGestures(), 0);
    EXPECT_TRUE (processor.history.empty());
}

// ---------------------------------------------------------------------------
// Slots and history shown

TEST_F (TopBar, SlotTogglesAndCopyTextFollowTheActiveSlot)
{
    open();
    expectSlot (0);
    // The slot buttons do not toggle themselves; their states follow the processor's active slot.
    EXPECT_FALSE (panel->slotAButton.getClickingTogglesState());

    click (panel->slotBButton);
    expectSlot (1);

    // Undoing on the processor directly switches back to A, and the panel shows it after the next
    // refresh.
    processor.undo(); // back to A, not through the panel
    slowRefresh();
    expectSlot (0);
}

TEST_F (TopBar, UndoAndRedoEnablementFollowsTheHistoryPosition)
{
    open();
    expectUndoRedo (false, false, "empty history");

    drag ("reduction", 0.8f);
    slowRefresh();
    // The first drag leaves two entries at position 1, so only UNDO is on.
    expectUndoRedo (true, false, "after the first edit");

    drag ("gain", 0.7f);
    slowRefresh();
    expectUndoRedo (true, false, "after the second edit");
    EXPECT_EQ (processor.history.size(), 3u) << "the refresh records the ended gesture at once";

    click (panel->undoButton);
    expectUndoRedo (true, true, "one step back");

    click (panel->undoButton);
    EXPECT_EQ (processor.historyPosition, 0);
    expectUndoRedo (false, true, "at the first step");

    // Undo at position 0 changes nothing.
    click (panel->undoButton);
    EXPECT_EQ (processor.historyPosition, 0);
    expectUndoRedo (false, true, "undo at the first step does nothing");

    click (panel->redoButton);
    click (panel->redoButton);
    expectUndoRedo (true, false, "at the newest step");
}

TEST_F (TopBar, AtTheFirstStepUndoIsEnabledOnceTheLiveSettingsDiffer)
{
    openAtTheFirstOfTwoSteps();

    // An unrecorded change at position 0 makes live settings differ from step 0, which enables
    // UNDO; undoing then restores step 0 and gain's default.
    setReal (processor, "gain", 0.2f); // automation: not recorded
    slowRefresh();
    expectUndoRedo (true, true, "an unrecorded change");
    EXPECT_EQ (processor.history.size(), 2u) << "the refresh itself records nothing";

    click (panel->undoButton);
    EXPECT_EQ (processor.historyPosition, 0);
    EXPECT_NEAR (param (processor, "gain").getValue(), param (processor, "gain").getDefaultValue(), 1e-6f);
    expectUndoRedo (false, true, "back at the first step");
}

TEST_F (TopBar, AStateLoadEmptiesTheHistoryTheButtonsShow)
{
    openAtTheFirstOfTwoSteps();

    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    // A save-and-load round trip clears the history, so both buttons turn off and the position
    // becomes -1.
    processor.setStateInformation (saved.getData(), (int) saved.getSize());
    slowRefresh();

    expectUndoRedo (false, false, "after the load");
    EXPECT_EQ (processor.historyPosition, -1);
}

// ---------------------------------------------------------------------------
// MATCH

TEST (MatchText, ReadsTheMeasuredGainWhileLevelMatchIsOn)
{
    struct Case
    {
        bool on, valid;
        float gainDb;
        const char* text;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Off shows plain MATCH whatever is measured; on but invalid, NaN or infinite shows "...";
    // otherwise one signed decimal, so -0.0 reads +0.0, 12.34 reads +12.3 and -7.96 reads -8.0.
    const Case cases[] {
        { false, false, 0.0f, "MATCH" },
        { false, true, 2.3f, "MATCH" },
        { true, false, 2.3f, "MATCH  ..." },
        { true, true, 2.3f, "MATCH  +2.3 dB" },
        { true, true, -1.0f, "MATCH  -1.0 dB" },
        { true, true, 0.0f, "MATCH  +0.0 dB" },
        { true, true, -0.0f, "MATCH  +0.0 dB" },
        { true, true, 12.34f, "MATCH  +12.3 dB" },
        { true, true, -7.96f, "MATCH  -8.0 dB" },
        { true, true, 5.0f, "MATCH  +5.0 dB" },
        { true, true, nan, "MATCH  ..." },
        { true, true, std::numeric_limits<float>::infinity(), "MATCH  ..." },
    };

    for (const auto& c : cases)
        EXPECT_EQ (TopBarTexts::matchText (c.on, c.valid, c.gainDb), c.text)
            << c.on << " " << c.valid << " " << c.gainDb;
}

TEST (CopyText, NamesTheDirectionFromTheActiveSlot)
{
    EXPECT_EQ (TopBarTexts::copyText (0), "A > B");
    EXPECT_EQ (TopBarTexts::copyText (1), "B > A");
}

TEST_F (TopBar, TheMatchButtonShowsTheEnginesMeasurement)
{
    open();
    auto& engine = processor.engine;
    EXPECT_EQ (panel->matchButton.getButtonText(), "MATCH");

    click (panel->matchButton);
    slowRefresh();
    EXPECT_EQ (panel->matchButton.getButtonText(), "MATCH  ...");

    // A valid measurement of -3.25 dB is shown as -3.2.
    engine.matchGainDb.store (-3.25f);
    engine.matchGainValid.store (true);
    slowRefresh();
    EXPECT_EQ (panel->matchButton.getButtonText(), "MATCH  -3.2 dB");

    // Turning match off brings back the plain text although the measurement is still valid.
    setReal (processor, "match", 0.0f);
    slowRefresh();
    EXPECT_EQ (panel->matchButton.getButtonText(), "MATCH");
}

// ---------------------------------------------------------------------------
// Graph view

TEST_F (TopBar, AStateWithoutAGraphViewOpensOnTheSpectrumAndWritesNothing)
{
    open();
    expectView (0, "opened");
    // Opening shows the spectrum without writing a graphView property.
    EXPECT_FALSE (processor.parameterState.state.hasProperty ("graphView"));
}

TEST_F (TopBar, TheStoredGraphViewSelectsTheViewAtOpening)
{
    struct Case
    {
        juce::var stored;
        int view;
    };
    // Only 1, stored as a number or as the string "1", opens the history view; 2, -1, 0 and
    // "history" open the spectrum.
    const Case cases[] { { 1, 1 }, { 0, 0 }, { 2, 0 }, { -1, 0 }, { "1", 1 }, { "history", 0 } };

    for (const auto& c : cases)
    {
        processor.setStateProperty ("graphView", c.stored);
        open();
        expectView (c.view, c.stored.toString());
    }
}

TEST_F (TopBar, SetGraphViewTakesEveryOtherValueAsTheSpectrum)
{
    open();
    panel->setGraphView (1);
    EXPECT_EQ (panel->graphView, 1);

    // Each run starts from history, so every value other than 1 must switch back to the spectrum
    // and store 0.
    for (int view : { 2, -1, 0, 100 })
    {
        panel->setGraphView (1);
        panel->setGraphView (view);
        expectView (0, juce::String (view));
        EXPECT_EQ ((int) processor.stateProperty ("graphView"), 0) << view;
    }
}

TEST_F (TopBar, TheChosenViewTravelsWithTheSavedState)
{
    open();
    click (panel->historyButton);
    juce::MemoryBlock saved;
    processor.getStateInformation (saved);

    VantorProcessor restored;
    restored.setStateInformation (saved.getData(), (int) saved.getSize());
    VantorPanel restoredPanel (restored, [] (int) {});
    // The view chosen before saving is restored with the state.
    EXPECT_EQ (restoredPanel.graphView, 1);
}
} // namespace
