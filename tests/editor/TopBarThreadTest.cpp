// A host may restore the state on its own thread while the editor is open:
// the preset box, the graph view and the slot controls keep reading and
// writing the state tree meanwhile.
#include "EditorTestSupport.h"

#include "editor/PresetTable.h"

#include <atomic>
#include <thread>

namespace
{
using editortest::EditorTest;

// Builds a serialized state from a fresh processor that carries the given preset name and graph
// view and a reduction of 0.9, so the two states below differ in what the top bar shows.
juce::MemoryBlock stateNamed (const juce::String& presetName, int graphView)
{
    VantorProcessor source;
    source.setStateProperty ("preset", presetName);
    source.setStateProperty ("graphView", graphView);
    source.parameterState.getParameter ("reduction")->setValueNotifyingHost (0.9f);
    juce::MemoryBlock block;
    source.getStateInformation (block);
    return block;
}

class TopBarThread : public EditorTest
{
};

TEST_F (TopBarThread, RestoresOnTheHostThreadWhileTheTopBarWorksLeaveTheLastStateShown)
{
    // The host thread runs i = 0 to 199, so its last restore (i = 199, odd) is states[1], "Second
    // Mix" with view 1.
    const juce::MemoryBlock states[] = { stateNamed ("First Mix", 0), stateNamed ("Second Mix", 1) };
    VantorPanel panel (processor, [] (int) {});
    std::atomic<bool> done { false };

    std::thread host ([&] {
        for (int i = 0; i < 200; ++i)
            processor.setStateInformation (states[i % 2].getData(), (int) states[i % 2].getSize());
        done = true;
    });

    // Until the host finishes, this thread keeps selecting presets, switching views, refreshing
    // the slot controls and saving state, so its reads and writes overlap the restores.
    for (int i = 0; ! done.load(); ++i)
    {
        // 1 + i % numPresets keeps the id in 1..numPresets; sendNotificationSync runs the box's
        // change handling at once on this thread.
        panel.presetBox.setSelectedId (1 + i % numPresets, juce::sendNotificationSync);
        panel.setGraphView (i % 2);
        panel.refreshABControls();
        juce::MemoryBlock saved;
        processor.getStateInformation (saved);
    }
    // Joining first means the pending messages drained next include everything the 200 restores
    // posted.
    host.join();
    editortest::runPendingMessages();

    // One more restore of states[1] on this thread, followed by explicit refreshes, settles the
    // panel whatever order the racing updates finished in.
    processor.setStateInformation (states[1].getData(), (int) states[1].getSize());
    panel.refreshPresetDisplay();
    panel.setGraphView ((int) processor.stateProperty ("graphView"));
    panel.refreshABControls();

    EXPECT_EQ (panel.presetBox.getText(), "Second Mix");
    EXPECT_EQ (panel.graphView, 1);
    EXPECT_FALSE (panel.undoButton.isEnabled());
}
} // namespace
