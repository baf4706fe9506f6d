#pragma once

#include "engine/GainReductionEntry.h"

#include <cstdint>

class VantorProcessor;

// Everything the editor reads that another thread writes, and the values of
// prepare that painting reads: the panel holds one feed and reads these only
// through it, on the message thread. The values stay where they are written
// (VantorProcessor and its CompressorEngine); this is the one place that
// says, value by value, who writes each, on which thread, and why the read
// is safe.
//
// Audio thread (processBlock), once per block:
// - VantorProcessor::gainReductionDb[2]: stored relaxed after the engine ran
//   (0 while bypassed). A lone float that nothing else depends on, so a tick
//   sees this block's value or an earlier one, never a torn one.
// - VantorProcessor::levelAccumulators[2]: the block's level sum and sample
//   count packed in one word, added with a compare-and-exchange loop. The
//   reader exchanges the word with 0, so each sum arrives once, with its count.
// - VantorProcessor::sidechainPresent: stored relaxed; a lone flag.
// - VantorProcessor::sidechainPeak: raised to the block's key peak when that
//   is larger; the reader exchanges it with 0. A peak that loses the race
//   with the exchange is no larger than the one the reader took.
//
// Audio thread, inside CompressorEngine::process:
// - CompressorEngine::matchGainDb, then matchGainValid: stored relaxed when a
//   Level Match measurement completes (prepare clears both with exchanges).
//   The reader loads the flag first, then the gain; a pair seen half-way
//   through an update is put right by the next tick.
// - CompressorEngine::grHistory: one entry every 5 ms, then
//   grHistoryWriteCount is stored with release ordering. The reader loads the
//   count with acquire ordering and copies only the entries before it; at
//   one entry in 5 ms the writer laps the 4096 entries only if the message
//   thread stalls for about 20 s (editor/HistoryRing.h says what then).
// - CompressorEngine::keyScope: the chunk's key samples, then
//   keyScopeWriteIndex (the next position) is stored with release ordering.
//   The reader loads the index with acquire ordering and reads the 2048
//   samples before it, which the writer reaches again only after 6144 more
//   samples, far more than one read takes.
//
// Message thread, the editor's own:
// - CompressorEngine::keyScopeCaptureEnabled and grHistoryCaptureEnabled: set
//   by the panel's constructor and cleared by its destructor (after its timer
//   stopped), as atomic exchanges. The engine loads the history flag once per
//   block and the key-scope flag once per instance run, so a change takes
//   effect at the next block or chunk.
//
// Message thread, or the thread a host restores on:
// - VantorProcessor::stateLoadCounter: incremented by every successful
//   setStateInformation, once everything restored is in place;
//   historyApplyCounter: incremented by every applied undo step or slot
//   switch. The reader only compares each with the count it saw last; what it
//   then reads of the state goes through the processor's locked accessors.
// - VantorProcessor::activeSlot: exchanged under slotLock by a slot switch
//   or a restore; a lone int, read without the lock.
//
// prepare, on the thread that activates processing:
// - CompressorEngine::sampleRate and grHistoryInterval, and the processor's
//   own sample rate (AudioProcessor::getSampleRate): plain values that the
//   graph area reads while it paints. The VST 3 client prepares from
//   setActive and setupProcessing, which VST 3 hosts call on their UI thread,
//   the message thread that paints, so a paint never runs during a prepare.
//
// Not here: the undo history and its position, the A/B slot operations and
// the tree's properties, which the editor uses through the processor's
// message-thread operations (VantorProcessor.h), and the parameters, whose
// values are the framework's atomics.
class EditorFeed
{
public:
    explicit EditorFeed (VantorProcessor& processorToRead);

    // The meters, every timer tick.
    float gainReductionDb (int channel) const;
    struct LevelSum
    {
        float sum = 0.0f;
        float count = 0.0f;
    };
    LevelSum takeLevelSum (int channel);

    // The external-key warning.
    bool sidechainPresent() const;
    float takeSidechainPeak();

    // Restores, applied undo steps and the active slot.
    int stateLoadCount() const;
    int historyApplyCount() const;
    int activeSlot() const;

    // The MATCH button's text.
    struct LevelMatch
    {
        bool valid = false;
        float gainDb = 0.0f;
    };
    LevelMatch levelMatch() const;

    // The rings. startCaptures switches both captures on and returns the
    // history count from which the panel reads; stopCaptures switches both off.
    std::uint32_t startCaptures();
    void stopCaptures();

    // The history ring and the count of entries written into it.
    struct HistoryRing
    {
        const GainReductionEntry* entries = nullptr;
        std::uint32_t writeCount = 0;
    };
    HistoryRing history() const;

    // The key-signal ring and its next write position.
    struct KeyScope
    {
        const float* samples = nullptr;
        int writeIndex = 0;
    };
    KeyScope keyScope() const;

    // The values of prepare that painting reads.
    double engineSampleRate() const;
    int historyInterval() const;
    double processorSampleRate() const;

private:
    VantorProcessor& processor;
};
