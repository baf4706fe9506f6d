// One instance's run over one chunk: mid/side, the dry and key delays, the
// key filter, the gain cells, mix, Level Match's gain, Key Listen, the Hushel
// stage, Level Match's measurement and the levels.

#include "engine/CompressorEngine.h"

#include "engine/SampleMath.h"

#include <algorithm>
#include <cmath>

namespace
{
using samplemath::guarded;
using samplemath::rampTowards;
} // namespace

void CompressorEngine::processInstance (CompressorInstance& instance, float* const* channels, int n, int offset,
                                        bool isCurrent)
{
    const bool midSide = instance.stereoMode == 2 && numChannels == 2;
    float* working[2] { channels[0], channels[1] };
    if (midSide)
    {
        encodeMidSide (instance, channels, n);
        working[0] = instance.midSide[0].data();
        working[1] = instance.midSide[1].data();
    }

    const float* key[2] { keyInputs[0] != nullptr ? keyInputs[0] + offset : nullptr,
                          keyInputs[1] != nullptr ? keyInputs[1] + offset : nullptr };
    if (midSide && key[0] != nullptr)
    {
        for (int i = 0; i < n; ++i)
        {
            const float k0 = guarded (key[0][i]);
            const float k1 = key[1] != nullptr ? guarded (key[1][i]) : 0.0f;
            instance.keyMidSide[0][(size_t) i] = (k0 + k1) * 0.5f;
            instance.keyMidSide[1][(size_t) i] = (k0 - k1) * 0.5f;
        }
        key[0] = instance.keyMidSide[0].data();
        key[1] = instance.keyMidSide[1].data();
    }

    delaySignal (working, nullptr, instance.dryDelayLine, instance.delayedDry, instance.dryDelayPosition, n);

    float* const* filtered = instance.keyFilter.process (working, key, numChannels, n);
    const bool listenAudible = listenMix > 0.0f || listen > 0.0f;
    delaySignal (working, filtered, instance.keyDelayLine, instance.delayedKey, instance.keyDelayPosition, n);

    if (isCurrent && keyScopeCaptureEnabled.load (std::memory_order_relaxed))
        writeKeyScope (filtered, working, n);

    runCells (instance, working, filtered, n);
    applyMix (instance, working, n);

    // Level Match measures only while Key Listen is silent and the plug-in
    // active, when its own gain has come back to 1 but for the 10 ms after
    // bypass, which fall into the blocks the hold-off skips.
    const bool measures = isCurrent && measuresLevelMatch();
    applyLevelMatchGain (working, n);

    // While Key Listen is heard the section is out (or fading) and the levels
    // are those of the compressor's output without the key.
    if (isCurrent && listenAudible)
        accumulateLevels (working, n);
    if (listenAudible)
        applyKeyListen (instance, working, n);

    // The section is one linear filter, the same on both channels: on mid and
    // side it gives what it gives on left and right, so Level Match and the
    // levels take what leaves the plug-in.
    instance.hushel.process (working, n);
    if (measures)
        measureLevelMatch (instance, working, n);
    if (isCurrent && ! listenAudible)
        accumulateLevels (working, n);

    if (midSide)
    {
        for (int i = 0; i < n; ++i)
        {
            const float m = working[0][i];
            const float s = working[1][i];
            channels[0][i] = m + s;
            channels[1][i] = m - s;
        }
    }
}

// The encoder guards its inputs: a sum or difference could otherwise carry
// half of an over-range sample past the guards further down.
void CompressorEngine::encodeMidSide (CompressorInstance& instance, float* const* channels, int n)
{
    for (int i = 0; i < n; ++i)
    {
        const float left = guarded (channels[0][i]);
        const float right = guarded (channels[1][i]);
        instance.midSide[0][(size_t) i] = (left + right) * 0.5f;
        instance.midSide[1][(size_t) i] = (left - right) * 0.5f;
    }
}

// Delays each channel by delayLength through its delay line. The value that
// enters the line is the replacement's sample when one is given, else the
// guarded source sample.
void CompressorEngine::delaySignal (const float* const* source, const float* const* replacement,
                                    std::vector<float>* line, std::vector<float>* delayed, int& position, int n)
{
    int end = position;
    for (int c = 0; c < numChannels; ++c)
    {
        int p = position;
        float* ring = line[c].data();
        float* out = delayed[c].data();
        for (int i = 0; i < n; ++i)
        {
            out[i] = ring[p];
            ring[p] = replacement != nullptr ? replacement[c][i] : guarded (source[c][i]);
            if (++p == delayLength)
                p = 0;
        }
        end = p;
    }
    position = end;
}

void CompressorEngine::writeKeyScope (const float* const* filteredKey, const float* const* working, int n)
{
    constexpr unsigned mask = keyScopeSize - 1;
    unsigned w = (unsigned) keyScopeWriteIndex.load (std::memory_order_relaxed) & mask;
    for (int i = 0; i < n; ++i)
    {
        float v = 0.0f;
        if (filteredKey != nullptr)
            v = numChannels == 2 ? (filteredKey[0][i] + filteredKey[1][i]) * 0.5f : filteredKey[0][i];
        else
            v = numChannels == 2 ? (guarded (working[0][i]) + guarded (working[1][i])) * 0.5f
                                 : guarded (working[0][i]);
        keyScope[w] = v;
        w = (w + 1u) & mask;
    }
    keyScopeWriteIndex.store ((int) w, std::memory_order_release);
}

// Dual L/R and Mid/Side run the pair of mono cells, Stereo and mono the linked cell.
bool CompressorEngine::runsPair (const CompressorInstance& instance) const noexcept
{
    return instance.stereoMode != 0 && numChannels != 1;
}

void CompressorEngine::runCells (CompressorInstance& instance, float* const* working, float* const* key, int n)
{
    if (runsPair (instance))
    {
        instance.cells[1].processPair (instance.cells[2], working, n, key);
        return;
    }
    instance.cells[0].process (working, n, key);
}

void CompressorEngine::applyMix (CompressorInstance& instance, float* const* working, int n)
{
    if (mixCurrent >= 1.0f && mix >= 1.0f)
        return;
    for (int i = 0; i < n; ++i)
    {
        rampTowards (mixCurrent, mix, mixStep);
        for (int c = 0; c < numChannels; ++c)
        {
            const float dry = instance.delayedDry[c][(size_t) i];
            working[c][i] = (working[c][i] - dry) * mixCurrent + dry;
        }
    }
}

void CompressorEngine::applyKeyListen (CompressorInstance& instance, float* const* working, int n)
{
    for (int i = 0; i < n; ++i)
    {
        rampTowards (listenMix, listen, listenStep);
        for (int c = 0; c < numChannels; ++c)
            working[c][i] += (instance.delayedKey[c][(size_t) i] - working[c][i]) * listenMix;
    }
}

void CompressorEngine::accumulateLevels (const float* const* working, int n)
{
    accumulateLevel (0, working[0], n);
    if (numChannels == 2)
        accumulateLevel (1, working[1], n);
}

void CompressorEngine::accumulateLevel (int channel, const float* samples, int n)
{
    double sum = 0.0;
    for (int i = 0; i < n; ++i)
        sum += (double) std::abs (samples[i]);
    levelSums[channel] += sum;
}
