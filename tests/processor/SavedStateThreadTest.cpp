// Restores off the message thread, alone and while the editor works.
#include "processor/VantorProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
// Builds the saved bytes of a fresh processor with "reduction" set to the given normalized value,
// a "preset" property whose text follows from that value so that each state differs, and slot 1
// selected when slotBActive is set.
juce::MemoryBlock stateWith (float reduction, bool slotBActive)
{
    VantorProcessor source;
    source.parameterState.getParameter ("reduction")->setValueNotifyingHost (reduction);
    source.parameterState.state.setProperty ("preset", "Saved " + juce::String (reduction), nullptr);
    if (slotBActive)
        source.selectSlot (1);
    juce::MemoryBlock block;
    source.getStateInformation (block);
    return block;
}

// Runs setStateInformation on a new thread and joins before returning. The restore has finished
// before the caller checks anything, and the by-reference capture never outlives the arguments.
void restoreOnAnotherThread (VantorProcessor& processor, const juce::MemoryBlock& block)
{
    std::thread host ([&] { processor.setStateInformation (block.getData(), (int) block.getSize()); });
    host.join();
}
} // namespace

// Restores one block on the calling thread and the same block on a spawned thread, then requires
// both processors to end in the same state.
TEST (SavedStateThread, ARestoreOffTheMessageThreadMatchesOneOnIt)
{
    const auto block = stateWith (0.7f, true);
    VantorProcessor onMessageThread, offMessageThread;
    onMessageThread.setStateInformation (block.getData(), (int) block.getSize());
    // One history entry exists before the restore. The checks below require that the restore from
    // the other thread leaves the size at one, and that the next recordHistory on this thread
    // leaves a single entry equal to the restored state.
    offMessageThread.recordHistory();
    restoreOnAnotherThread (offMessageThread, block);

    // makeHistoryEntry snapshots are compared with isSameAs, so both restore paths must reach the
    // same parameters and properties.
    EXPECT_TRUE (offMessageThread.makeHistoryEntry().isSameAs (onMessageThread.makeHistoryEntry()));
    EXPECT_EQ (offMessageThread.activeSlot.load(), 1);
    // One restore, so the load counter reads 1.
    EXPECT_EQ (offMessageThread.stateLoadCounter.load(), 1);

    EXPECT_EQ (offMessageThread.history.size(), 1u) << "the history belongs to the message thread";
    offMessageThread.recordHistory();
    EXPECT_EQ (offMessageThread.history.size(), 1u);
    EXPECT_TRUE (offMessageThread.history[0].isSameAs (onMessageThread.makeHistoryEntry()));
}

// A host thread alternates 200 restores while this thread repeats editor operations until the host
// is done. Every save made meanwhile must still be readable XML.
TEST (SavedStateThread, RestoresOnTheHostThreadWhileTheEditorWorksStayConsistent)
{
    // The two states differ in reduction, preset text and active slot, so alternating them also
    // switches slots.
    const juce::MemoryBlock states[] = { stateWith (0.2f, false), stateWith (0.9f, true) };
    VantorProcessor processor;
    // The flag is atomic so this thread sees the host finish without a data race.
    std::atomic<bool> done { false };

    std::thread host ([&] {
        // Even passes restore states[0] and odd passes restore states[1], so the last pass (i =
        // 199) leaves states[1].
        for (int i = 0; i < 200; ++i)
            processor.setStateInformation (states[i % 2].getData(), (int) states[i % 2].getSize());
        done = true;
    });

    auto* gain = processor.parameterState.getParameter ("gain");
    // The condition is tested first, so this loop may run zero times if the host finishes before
    // it starts.
    for (int i = 0; ! done.load(); ++i)
    {
        gain->beginChangeGesture();
        // Gain cycles through 0.0, 0.1, … 0.9, and each change is a complete gesture that is
        // flushed at once.
        gain->setValueNotifyingHost ((float) (i % 10) / 10.0f);
        gain->endChangeGesture();
        processor.flushPendingGesture();
        // Slot selection, slot copy, undo and redo are interleaved with the host's restores.
        processor.selectSlot (i % 2);
        processor.copyToOtherSlot();
        processor.undo();
        processor.redo();
        juce::MemoryBlock saved;
        processor.getStateInformation (saved);
        // A save that races a restore must still give bytes that getXmlFromBinary can parse.
        EXPECT_NE (juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize()), nullptr);
    }
    host.join();

    // A final restore on this thread puts the processor in a known state, which is compared with a
    // fresh processor restored from the same block.
    processor.setStateInformation (states[1].getData(), (int) states[1].getSize());
    VantorProcessor reference;
    reference.setStateInformation (states[1].getData(), (int) states[1].getSize());
    EXPECT_TRUE (processor.makeHistoryEntry().isSameAs (reference.makeHistoryEntry()));
    // 200 host restores plus the one above make 201, so the editor operations must not count as
    // loads.
    EXPECT_EQ (processor.stateLoadCounter.load(), 201);
}
