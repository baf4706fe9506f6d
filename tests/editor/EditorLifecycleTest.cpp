// Opening and closing the editor, repeatedly and while audio runs.
#include "EditorTestSupport.h"

#include "editor/KeySpectrum.h"

#include <algorithm>

#include <atomic>
#include <thread>

namespace
{
using editortest::EditorTest;

// Fixture that prepares the processor at 48 kHz with 256-sample blocks, so each test can push
// audio through processBlock straight away.
class EditorLifecycle : public EditorTest
{
protected:
    static constexpr int blockSize = 256;

    void SetUp() override
    {
        EditorTest::SetUp();
        // prepareToPlay has to run before processBlocks, because the history, level and spectrum
        // checks read what the engine writes while it processes.
        processor.prepareToPlay (48000.0, blockSize);
    }

    // Fills each block with a 0.5-amplitude sine that continues across blocks (sample index b *
    // 256 + i), then processes it under the processor's callback lock as a host would.
    void processBlocks (int count)
    {
        juce::AudioBuffer<float> buffer (processor.getTotalNumInputChannels(), blockSize);
        juce::MidiBuffer midi;

        for (int b = 0; b < count; ++b)
        {
            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                for (int i = 0; i < blockSize; ++i)
                    buffer.setSample (ch, i, 0.5f * std::sin (0.05f * (float) (b * blockSize + i)));

            // The lock is taken per block, not around the whole loop, so the message-thread work
            // in the threaded tests can interleave between blocks.
            const juce::ScopedLock lock (processor.getCallbackLock());
            processor.processBlock (buffer, midi);
        }
    }
};

TEST_F (EditorLifecycle, TheProcessorCreatesItsOwnEditor)
{
    EXPECT_TRUE (processor.hasEditor());
    // The unique_ptr owns the editor; editorBeingDeleted is called on it before the pointer
    // destroys it at the end of the test.
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
    ASSERT_NE (dynamic_cast<VantorEditor*> (editor.get()), nullptr);
    EXPECT_EQ (processor.getActiveEditor(), editor.get());
    processor.editorBeingDeleted (editor.get());
}

TEST_F (EditorLifecycle, OpensAndClosesRepeatedlyWhileAudioRuns)
{
    std::atomic<bool> running { true };
    // Keeps processing single blocks until running is cleared, so building, scaling, painting and
    // destroying editors all overlap live processing.
    std::thread audio ([&] {
        while (running.load())
            processBlocks (1);
    });

    for (int i = 0; i < 20; ++i)
    {
        VantorEditor editor (processor);
        // Scales run 50, 60 … 240 percent over the 20 passes, so the later ones go past the 200
        // percent limit.
        editor.setScale (50 + 10 * i);
        auto snapshot = editor.createComponentSnapshot (editor.getLocalBounds());
        EXPECT_EQ (snapshot.getWidth(), editor.getWidth());
    }

    running = false;
    audio.join();
    // With every editor gone, both capture flags are off again even though audio kept running
    // throughout.
    EXPECT_FALSE (processor.engine.grHistoryCaptureEnabled.load());
    EXPECT_FALSE (processor.engine.keyScopeCaptureEnabled.load());
}

// The panel's timer and paint read the meters, the rings and prepare's values
// while the audio thread writes them (under ThreadSanitizer this checks their
// thread contract); once the audio stops, one more tick has taken every
// history entry written meanwhile and every level sum.
TEST_F (EditorLifecycle, ThePanelReadsMetersAndRingsWhileAudioRuns)
{
    VantorPanel panel (processor, {});
    // The panel's own timer is stopped so the test calls timerCallback by hand and decides exactly
    // when the panel reads.
    panel.stopTimer();
    // The panel starts reading at the engine's write count at its construction; entries before
    // readFrom are not its to receive.
    const auto readFrom = panel.grHistoryReadCount;

    std::atomic<bool> done { false };
    std::thread audio ([&] {
        processBlocks (200);
        done = true;
    });
    for (int tick = 0; ! done.load(); ++tick)
    {
        panel.timerCallback();
        // Every 16th tick switches the graph view and paints a snapshot, so both views are painted
        // while the audio thread writes.
        if (tick % 16 == 0)
        {
            panel.setGraphView ((tick / 16) % 2);
            panel.createComponentSnapshot (panel.getLocalBounds());
        }
    }
    audio.join();
    // This tick, after join, collects whatever was written after the last tick of the loop.
    panel.timerCallback();

    const auto written = processor.engine.grHistoryWriteCount.load() - readFrom;
    EXPECT_GT (written, 0u);
    EXPECT_EQ (panel.grHistoryReceived, written);
    // The newest entry sits at (readFrom + written - 1) mod historySize in the engine's ring and
    // at (written - 1) mod HistoryRing::size in the panel's, since the panel's received count
    // starts at zero.
    const auto& newest = processor.engine.grHistory[(readFrom + written - 1) % CompressorEngine::historySize];
    EXPECT_EQ (panel.grHistory[(written - 1) % HistoryRing::size].channel1Db, newest.channel1Db);
    // Both level sums are zero after the final tick: the panel took them and the accumulators were
    // cleared.
    EXPECT_EQ (processor.levelAccumulators[0].load(), 0u);
    EXPECT_EQ (processor.levelAccumulators[1].load(), 0u);
    // At least one bin above initialDb shows the spectrum was updated from the audio that ran.
    EXPECT_GT (*std::max_element (panel.spectrumDb.begin(), panel.spectrumDb.end()), KeySpectrum::initialDb);
}

TEST_F (EditorLifecycle, HistoryRingAdvancesOnlyWhileAnEditorIsOpen)
{
    // With no editor open, processing writes no history entries at all.
    processBlocks (10);
    const auto closedCount = processor.engine.grHistoryWriteCount.load();
    EXPECT_EQ (closedCount, 0u);

    auto editor = std::make_unique<VantorEditor> (processor);
    processBlocks (10);
    const auto openCount = processor.engine.grHistoryWriteCount.load();
    EXPECT_GT (openCount, closedCount);

    // Destroying the only editor stops the writes, so the count stays at openCount through the
    // next ten blocks.
    editor.reset();
    processBlocks (10);
    EXPECT_EQ (processor.engine.grHistoryWriteCount.load(), openCount);
}

TEST_F (EditorLifecycle, ANewPanelReadsOnlyEntriesWrittenAfterIt)
{
    auto first = std::make_unique<VantorEditor> (processor);
    processBlocks (10);
    first.reset();
    const auto written = processor.engine.grHistoryWriteCount.load();

    // A panel built after entries were written starts its read count at the current write count
    // and skips those older entries.
    VantorPanel panel (processor, {});
    EXPECT_EQ (panel.grHistoryReadCount, (int) written);
}

TEST_F (EditorLifecycle, SnapshotPaintsThePanelBackground)
{
    VantorEditor editor (processor);
    const auto image = editor.createComponentSnapshot (editor.getLocalBounds());
    // 944 is the design width at 100 percent.
    ASSERT_EQ (image.getWidth(), 944);
    // The background picture covers the whole editor; nothing stays transparent.
    EXPECT_EQ (image.getPixelAt (2, 2).getAlpha(), 255);
    // A pixel near the bottom-right corner of the 944 by 840 editor.
    EXPECT_EQ (image.getPixelAt (940, 836).getAlpha(), 255);
}
} // namespace
