// The editor's reads of what the processor and its engine publish, each with
// the ordering its header gives.
#include "processor/EditorFeed.h"

#include "processor/VantorProcessor.h"

EditorFeed::EditorFeed (VantorProcessor& processorToRead) : processor (processorToRead) {}

float EditorFeed::gainReductionDb (int channel) const
{
    // channel must be 0 or 1, the two entries of the processor's array; it is not checked.
    return processor.gainReductionDb[channel].load (std::memory_order_relaxed);
}

EditorFeed::LevelSum EditorFeed::takeLevelSum (int channel)
{
    // Swapping in 0 takes every block's sum added since the last call and lets the audio thread
    // start a fresh sum. The word is unpacked into its sum and sample count by the processor's own
    // helpers.
    const auto word = processor.levelAccumulators[channel].exchange (0);
    return { VantorProcessor::levelSumOf (word), VantorProcessor::levelCountOf (word) };
}

bool EditorFeed::sidechainPresent() const
{
    return processor.sidechainPresent.load (std::memory_order_relaxed);
}

float EditorFeed::takeSidechainPeak()
{
    // Resetting to 0 makes each call return the largest key peak since the previous call.
    return processor.sidechainPeak.exchange (0.0f);
}

int EditorFeed::stateLoadCount() const
{
    return processor.stateLoadCounter.load (std::memory_order_relaxed);
}

int EditorFeed::historyApplyCount() const
{
    return processor.historyApplyCounter.load (std::memory_order_relaxed);
}

int EditorFeed::activeSlot() const
{
    return processor.activeSlot.load();
}

EditorFeed::LevelMatch EditorFeed::levelMatch() const
{
    const auto& engine = processor.engine;
    // The flag is read before the gain, the order the header relies on for a pair caught
    // mid-update.
    const bool valid = engine.matchGainValid.load (std::memory_order_relaxed);
    return { valid, engine.matchGainDb.load (std::memory_order_relaxed) };
}

std::uint32_t EditorFeed::startCaptures()
{
    auto& engine = processor.engine;
    // Key-scope capture is switched on first. The history count is read before history capture
    // starts, so everything the panel reads from the returned count onward was written after this
    // call.
    engine.keyScopeCaptureEnabled.exchange (true);
    const auto readFrom = engine.grHistoryWriteCount.load (std::memory_order_acquire);
    engine.grHistoryCaptureEnabled.exchange (true);
    return readFrom;
}

void EditorFeed::stopCaptures()
{
    auto& engine = processor.engine;
    engine.keyScopeCaptureEnabled.exchange (false);
    engine.grHistoryCaptureEnabled.exchange (false);
}

EditorFeed::HistoryRing EditorFeed::history() const
{
    const auto& engine = processor.engine;
    // The caller gets a pointer into the engine's live ring, not a copy, together with the
    // acquire-loaded count, and copies only entries before that count.
    return { engine.grHistory, engine.grHistoryWriteCount.load (std::memory_order_acquire) };
}

EditorFeed::KeyScope EditorFeed::keyScope() const
{
    const auto& engine = processor.engine;
    return { engine.keyScope, engine.keyScopeWriteIndex.load (std::memory_order_acquire) };
}

double EditorFeed::engineSampleRate() const
{
    return processor.engine.sampleRate;
}

int EditorFeed::historyInterval() const
{
    return processor.engine.grHistoryInterval;
}

double EditorFeed::processorSampleRate() const
{
    return processor.getSampleRate();
}
