// The undo steps that gestures, host automation and the asynchronous update record.
#include "processor/VantorProcessor.h"

#include <gtest/gtest.h>

#include <thread>

namespace juce
{
// The framework's own step of its message loop: dispatches one pending message.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
// Each call dispatches one message; the loop stops once a call finds nothing pending, so every
// posted message, including the processor's asynchronous history update, has run.
void runPendingMessages()
{
    while (juce::dispatchNextMessageOnSystemQueue (true))
    {
    }
}

struct HistoryGesture : public ::testing::Test
{
    // The fixture's processor is built before SetUp, so this drains anything its construction
    // posted and each test starts with an empty queue.
    void SetUp() override { runPendingMessages(); }

    juce::RangedAudioParameter& parameter (const char* id) { return *processor.parameterState.getParameter (id); }
    float valueOf (const char* id) { return parameter (id).getValue(); }

    // What a slider attachment does for one drag.
    void drag (const char* id, float value)
    {
        auto& p = parameter (id);
        p.beginChangeGesture();
        p.setValueNotifyingHost (value);
        p.endChangeGesture();
    }

    // What host automation does: a value, no gesture.
    void automate (const char* id, float value) { parameter (id).setValueNotifyingHost (value); }

    // One per recorded step; historyPosition indexes the step the live settings match, -1 when
    // there is none.
    size_t steps() const { return processor.history.size(); }

    VantorProcessor processor;
};
} // namespace

// With nothing recorded, undo first records the live settings as step 0 and then has no earlier
// step, so nothing is applied and historyApplyCounter stays 0.
TEST_F (HistoryGesture, AFreshProcessorHasNoHistoryAndUndoOnlyRecordsTheLiveSettings)
{
    EXPECT_EQ (steps(), 0u);
    EXPECT_EQ (processor.historyPosition, -1);

    const auto before = processor.makeHistoryEntry();
    processor.undo();

    EXPECT_EQ (steps(), 1u);
    EXPECT_EQ (processor.historyPosition, 0);
    EXPECT_TRUE (processor.makeHistoryEntry().isSameAs (before));
    EXPECT_EQ (processor.historyApplyCounter.load(), 0);
}

// historyApplyCounter counts steps actually applied: the undo and the first redo make 2, and the
// redo at the last position adds none.
TEST_F (HistoryGesture, ADragGivesABeforeAndAnAfterStepThatUndoAndRedoStepBetween)
{
    const float original = valueOf ("reduction");
    drag ("reduction", 0.8f);

    EXPECT_EQ (steps(), 1u) << "the begin records the settings before the edit";
    processor.flushPendingGesture();
    ASSERT_EQ (steps(), 2u);
    EXPECT_EQ (processor.historyPosition, 1);

    processor.undo();
    EXPECT_EQ (processor.historyPosition, 0);
    EXPECT_FLOAT_EQ (valueOf ("reduction"), original);
    EXPECT_EQ (processor.historyApplyCounter.load(), 1);

    processor.redo();
    EXPECT_EQ (processor.historyPosition, 1);
    EXPECT_FLOAT_EQ (valueOf ("reduction"), 0.8f);

    processor.redo();
    EXPECT_EQ (processor.historyPosition, 1) << "no later step";
    EXPECT_EQ (processor.historyApplyCounter.load(), 2);
}

// values[1] holds "gain" and values[0] "reduction", in the order of the tracked parameters; the
// posted update records the end of the gesture without an explicit flush.
TEST_F (HistoryGesture, TheAsynchronousUpdateRecordsTheSettledGesture)
{
    drag ("gain", 0.9f);
    EXPECT_EQ (steps(), 1u);

    runPendingMessages();

    ASSERT_EQ (steps(), 2u);
    EXPECT_FLOAT_EQ (processor.history[1].current.values[1], 0.9f);
    processor.flushPendingGesture();
    EXPECT_EQ (steps(), 2u) << "nothing is left to flush";
}

// The undo put "reduction" back to step 0's value, so the new step 1 keeps that value and only
// "gain" differs; the old step 1 is gone.
TEST_F (HistoryGesture, AGestureAfterAnUndoReplacesTheNewerSteps)
{
    drag ("reduction", 0.8f);
    processor.flushPendingGesture();
    processor.undo();
    ASSERT_EQ (processor.historyPosition, 0);

    auto& gain = parameter ("gain");
    gain.beginChangeGesture();
    EXPECT_EQ (steps(), 2u) << "the live settings are the step at the position, so the begin records nothing";
    gain.setValueNotifyingHost (0.1f);
    gain.endChangeGesture();
    processor.flushPendingGesture();

    ASSERT_EQ (steps(), 2u);
    EXPECT_EQ (processor.historyPosition, 1);
    EXPECT_FLOAT_EQ (processor.history[1].current.values[0], processor.history[0].current.values[0]);
    EXPECT_FLOAT_EQ (processor.history[1].current.values[1], 0.1f);
}

// Trace: steps are [defaults, reduction 0.8] at position 1; the undo records the automated live
// settings as step 2, then steps back to position 1, restoring the drag's result with the earlier
// gain.
TEST_F (HistoryGesture, HostAutomationRecordsNothingUntilTheNextUndoRecordsIt)
{
    drag ("reduction", 0.8f);
    processor.flushPendingGesture();

    automate ("gain", 0.7f);
    runPendingMessages();
    EXPECT_EQ (steps(), 2u);

    processor.undo();
    ASSERT_EQ (steps(), 3u);
    EXPECT_FLOAT_EQ (processor.history[2].current.values[1], 0.7f);
    EXPECT_EQ (processor.historyPosition, 1);
    EXPECT_FLOAT_EQ (valueOf ("gain"), processor.history[1].current.values[1]);
    EXPECT_FLOAT_EQ (valueOf ("reduction"), 0.8f);
}

// The value still changes from the other thread; only the recording is tied to the message thread.
TEST_F (HistoryGesture, GesturesOffTheMessageThreadRecordNothing)
{
    std::thread host ([this] { drag ("reduction", 0.8f); });
    host.join();
    runPendingMessages();

    EXPECT_EQ (steps(), 0u);
    EXPECT_FLOAT_EQ (valueOf ("reduction"), 0.8f);
}

// Each of these ids is kept out of the tracked parameters, so dragging it records no step.
TEST_F (HistoryGesture, GesturesOnUntrackedParametersRecordNothing)
{
    for (const char* id : { "bypass", "meter", "listen", "match" })
    {
        drag (id, 1.0f);
        runPendingMessages();
        EXPECT_EQ (steps(), 0u) << id;
    }
}

// The second drag begins while the first's update is still pending, so both edits become one step
// and one undo returns both parameters to step 0.
TEST_F (HistoryGesture, AGestureBeginningBeforeThePreviousSettledJoinsIt)
{
    drag ("reduction", 0.8f);
    drag ("gain", 0.1f);
    processor.flushPendingGesture();

    ASSERT_EQ (steps(), 2u);
    processor.undo();
    EXPECT_FLOAT_EQ (valueOf ("reduction"), processor.history[0].current.values[0]);
    EXPECT_FLOAT_EQ (valueOf ("gain"), processor.history[0].current.values[1]);
}

// Each settles before the next begins: step 0 is the defaults, then one step after each drag; the
// second begin records nothing because the live settings already match step 1.
TEST_F (HistoryGesture, AGestureAfterTheSettlingIsItsOwnStep)
{
    drag ("reduction", 0.8f);
    runPendingMessages();
    drag ("gain", 0.1f);
    runPendingMessages();

    EXPECT_EQ (steps(), 3u);
}

// 5e-6 is inside the 1e-5 tolerance, so the second record adds nothing; a preset name change alone
// is a new step.
TEST_F (HistoryGesture, ValuesWithinTheToleranceAreTheSameStepButAPresetNameIsNot)
{
    processor.recordHistory();
    automate ("reduction", valueOf ("reduction") + 5.0e-6f);
    processor.recordHistory();
    EXPECT_EQ (steps(), 1u);

    processor.parameterState.state.setProperty ("preset", "Gentle", nullptr);
    processor.recordHistory();
    EXPECT_EQ (steps(), 2u);
}

TEST_F (HistoryGesture, TheSixtyFifthStepDropsTheOldest)
{
    // The first drag records the default and its own value, each later one its
    // own value: 65 steps in all.
    for (int i = 1; i <= 64; ++i)
    {
        drag ("mix", (float) i / 128.0f);
        processor.flushPendingGesture();
        // The count grows by one per drag up to 64, then stays 64 as each new step drops the
        // oldest: at i = 64 the defaults step leaves.
        ASSERT_EQ (steps(), (size_t) std::min (i + 1, 64));
    }

    EXPECT_EQ (processor.historyPosition, 63);
    EXPECT_FLOAT_EQ (processor.history.front().current.values[7], 1.0f / 128.0f);
    EXPECT_FLOAT_EQ (processor.history.back().current.values[7], 64.0f / 128.0f);

    for (int i = 0; i < 70; ++i)
        processor.undo();
    // Seventy undos overshoot 63, and the position stops at 0, the step holding the first drag's
    // 1/128.
    EXPECT_EQ (processor.historyPosition, 0);
    EXPECT_FLOAT_EQ (valueOf ("mix"), 1.0f / 128.0f) << "the default is no longer reachable";
}

// setStateInformation only asks for the history to be emptied; clearHistoryIfRequested does it, so
// a restore can happen without touching the history from where it is called.
TEST_F (HistoryGesture, ARestoreEmptiesTheHistoryBeforeItsNextUse)
{
    drag ("reduction", 0.8f);
    processor.flushPendingGesture();
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    processor.setStateInformation (state.getData(), (int) state.getSize());

    EXPECT_EQ (steps(), 2u) << "emptied only when next used";
    processor.clearHistoryIfRequested();
    EXPECT_EQ (steps(), 0u);
    EXPECT_EQ (processor.historyPosition, -1);

    processor.setStateInformation (state.getData(), (int) state.getSize());
    processor.recordHistory();
    EXPECT_EQ (steps(), 1u) << "the restored settings become step 0";
}

// The drag's update is still pending when the restore lands; once it runs, the only step is the
// restored settings, not the drag's 0.8.
TEST_F (HistoryGesture, ARestoreDuringASettlingGestureStillRecordsOnlyTheRestoredSettings)
{
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    drag ("reduction", 0.8f);
    processor.setStateInformation (state.getData(), (int) state.getSize());
    runPendingMessages();

    ASSERT_EQ (steps(), 1u);
    EXPECT_TRUE (processor.history[0].isSameAs (processor.makeHistoryEntry()));
}

TEST_F (HistoryGesture, RedoAfterARestoreFindsNothingToRedo)
{
    drag ("reduction", 0.8f);
    processor.flushPendingGesture();
    processor.undo();
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    processor.setStateInformation (state.getData(), (int) state.getSize());

    // The redo empties the history the restore asked to clear before looking for a later step, so
    // it finds none and the pre-restore step is not applied.
    processor.redo();
    EXPECT_EQ (steps(), 0u);
    EXPECT_NE (valueOf ("reduction"), 0.8f);
}

// The begin comes from another thread and is ignored, so no before step exists; the end on the
// message thread still records one step, holding the automated 0.6.
TEST_F (HistoryGesture, AGestureEndWhoseBeginWasIgnoredStillRecordsTheSettledSettings)
{
    std::thread host ([this] { parameter ("gain").beginChangeGesture(); });
    host.join();
    automate ("gain", 0.6f);
    parameter ("gain").endChangeGesture();
    runPendingMessages();

    ASSERT_EQ (steps(), 1u);
    EXPECT_FLOAT_EQ (processor.history[0].current.values[1], 0.6f);
}
