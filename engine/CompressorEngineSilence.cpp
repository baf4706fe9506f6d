// Silence: a block of +0 that would leave every state but the gain cells'
// elements as it is skips the signal path. The elements settle without light,
// the Hushel stage takes its rest threshold's flush, and everything that
// counts through silence (the delay positions, the key filter's glide count,
// the key scope, Level Match's block count and the history) moves on as the
// processed block would move it, chunk by chunk, so the output, the meters
// and everything after the silence are those of the processed block
// (engine/Silence.h).

#include "engine/CompressorEngine.h"

namespace
{
bool lineIsSilent (const std::vector<float>& line, int length)
{
    return silence::isSilent (line.data(), length);
}
} // namespace

// The rest threshold's flush belongs to processing a silent block: it comes
// first whether the block then runs through the signal path or skips it (as
// it may, when the engine rests after the flush and maySkipSilence allows).
void CompressorEngine::processBlock (float* const* channels, int n, bool maySkipSilence) noexcept
{
    if (! beginBlock (n))
        return;
    const bool silent = takesRestFlush (channels, n);
    runBlock (channels, n, maySkipSilence && silent && restsInSilence());
}

// A silent block in which no stereo-mode switch runs takes the rest
// threshold's flush; returns whether it did.
bool CompressorEngine::takesRestFlush (const float* const* channels, int n) noexcept
{
    if (switchState != idleState || ! blockIsSilent (channels, n))
        return false;
    flushBelowRest (instances[currentInstance]);
    return true;
}

// The input is +0, and so is the key wherever the key filter reads it.
bool CompressorEngine::blockIsSilent (const float* const* channels, int n) const noexcept
{
    if (! silence::isSilent (channels[0], n) || (numChannels == 2 && ! silence::isSilent (channels[1], n)))
        return false;
    if (instances[currentInstance].keyFilter.readsKey())
        for (const float* key : keyInputs)
            if (key != nullptr && ! silence::isSilent (key, n))
                return false;
    return true;
}

void CompressorEngine::flushBelowRest (CompressorInstance& instance) noexcept
{
    if (runsPair (instance))
    {
        instance.cells[1].flushBelowRest();
        instance.cells[2].flushBelowRest();
    }
    else
    {
        instance.cells[0].flushBelowRest();
    }
    instance.keyFilter.flushBelowRest (numChannels);
    if (measuresLevelMatch())
        for (auto& section : kWeighting)
            section.state.flushBelowRest();
}

bool CompressorEngine::restsInSilence() const noexcept
{
    const auto& instance = instances[currentInstance];
    for (int c = 0; c < numChannels; ++c)
        if (! lineIsSilent (instance.dryDelayLine[c], delayLength) || ! lineIsSilent (instance.keyDelayLine[c], delayLength))
            return false;

    const bool mixSteady = (mixCurrent >= 1.0f && mix >= 1.0f) || mixCurrent == mix;
    return mixSteady && listenMix == listen && matchRamp == matchTarget() && levelMatchRestsInSilence()
           && instance.keyFilter.restsInSilence (numChannels) && cellsRestInSilence (instance)
           && instance.hushel.restsOnSilence();
}

bool CompressorEngine::cellsRestInSilence (const CompressorInstance& instance) const noexcept
{
    const bool keyPresent = instance.keyFilter.isActive();
    if (runsPair (instance))
        return instance.cells[1].restsInSilence (keyPresent, &instance.cells[2])
               && instance.cells[2].restsInSilence (keyPresent, &instance.cells[1]);
    return instance.cells[0].restsInSilence (keyPresent, nullptr);
}

// While Level Match measures, its K-weighting sections of the dry and the
// processed signal must stay as they are with +0 out; the sums then grow by
// +0 and only the block count moves.
bool CompressorEngine::levelMatchRestsInSilence() const noexcept
{
    if (! measuresLevelMatch())
        return true;
    for (int c = 0; c < numChannels; ++c)
        for (int pair : { c, 2 + c })
            for (int k = 0; k < 2; ++k)
                if (! restsOnZero (kWeighting[2 * pair + k].coefficients, kWeighting[2 * pair + k].state))
                    return false;
    return true;
}

// One chunk of a skipped block; the chunk holds +0 and stays so.
void CompressorEngine::advanceThroughSilence (float* const* chunk, int n) noexcept
{
    auto& instance = instances[currentInstance];
    instance.dryDelayPosition = (instance.dryDelayPosition + n) % delayLength;
    instance.keyDelayPosition = (instance.keyDelayPosition + n) % delayLength;
    instance.keyFilter.advanceThroughSilence (n);
    // The stage's input is +0 here as when the block is processed: it takes
    // the flush and, resting, leaves the chunk as it is.
    instance.hushel.process (chunk, n);
    if (keyScopeCaptureEnabled.load (std::memory_order_relaxed))
        writeKeyScope (nullptr, chunk, n);

    if (runsPair (instance))
    {
        instance.cells[1].advanceThroughSilence (n);
        instance.cells[2].advanceThroughSilence (n);
    }
    else
    {
        instance.cells[0].advanceThroughSilence (n);
    }

    if (measuresLevelMatch())
    {
        matchCount += n;
        if (matchCount >= matchBlockLength)
            completeLevelMatchBlock (instance);
    }
}
