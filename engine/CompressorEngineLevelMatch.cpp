// Level Match: the K-weighted loudness ratio of the processed to the dry
// signal, measured while active, applied to the bypassed signal.

#include "engine/CompressorEngine.h"
#include "engine/ElementaryFunctions.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int holdOffBlocks = 5;
constexpr int maxAveragedBlocks = 30;
constexpr int blocksBeforeGain = 5;
constexpr double silenceThreshold = 1.17e-6;
constexpr double maxGainDb = 30.0;

// kWeighting pairs: dry channel 1, dry channel 2, processed channel 1, processed channel 2.
constexpr int dryPair = 0;
constexpr int processedPair = 2;

double kWeighted (Biquad* pair, double x)
{
    return pair[1].process (pair[0].process (x));
}
} // namespace

void CompressorEngine::prepareLevelMatch (double fs)
{
    const auto shelf = makeKWeightingShelf (fs);
    const auto highPass = makeKWeightingHighPass (fs);
    for (int pair = 0; pair < 4; ++pair)
    {
        kWeighting[2 * pair] = Biquad { shelf, {} };
        kWeighting[2 * pair + 1] = Biquad { highPass, {} };
    }
    matchInSum = matchOutSum = 0.0;
    matchInAverage = matchOutAverage = 0.0;
    matchCount = 0;
    matchBlocks = 0;
    matchHoldOff = holdOffBlocks;
    matchMeasured = false;
    matchAppliedDb = 0.0f;
    matchGainDb.exchange (0.0f);
    matchGainValid.exchange (false);
    matchRamp = 0.0f;
}

void CompressorEngine::resetLevelMatch()
{
    for (auto& b : kWeighting)
        b.clear();
    restartLevelMatch();
    matchRamp = matchTarget();
}

void CompressorEngine::restartLevelMatch()
{
    matchInSum = matchOutSum = 0.0;
    matchCount = 0;
    matchBlocks = 0;
    matchHoldOff = holdOffBlocks;
}

CompressorEngine::MeasuredSettings CompressorEngine::currentSettings() const
{
    MeasuredSettings s;
    s.channels[0] = channelSettings[0];
    s.channels[1] = channelSettings[1];
    s.stereoMode = stereoMode;
    s.key = keySettings;
    s.mix = mix;
    return s;
}

bool CompressorEngine::sameAsMeasured (const MeasuredSettings& s) const
{
    const auto sameChannel = [] (const ChannelSettings& a, const ChannelSettings& b) {
        return a.reduction == b.reduction && a.gain == b.gain && a.limit == b.limit;
    };
    const auto& m = measuredSettings;
    return sameChannel (s.channels[0], m.channels[0]) && sameChannel (s.channels[1], m.channels[1])
        && s.stereoMode == m.stereoMode && s.key == m.key && s.mix == m.mix;
}

void CompressorEngine::checkLevelMatchRestart()
{
    const auto settings = currentSettings();
    if (! sameAsMeasured (settings))
    {
        restartLevelMatch();
        measuredSettings = settings;
    }
    if (active && ! wasActive)
        matchHoldOff = holdOffBlocks;
    wasActive = active;
}

float CompressorEngine::matchTarget() const
{
    return ! active && matchEnabled && matchMeasured ? 1.0f : 0.0f;
}

// Level Match measures the current instance while the plug-in is active,
// Key Listen is off and no stereo-mode switch runs.
bool CompressorEngine::measuresLevelMatch() const noexcept
{
    return matchEnabled && active && listen == 0.0f && listenMix == 0.0f && switchState == idleState;
}

void CompressorEngine::measureLevelMatch (CompressorInstance& instance, float* const* processed, int n)
{
    for (int c = 0; c < numChannels; ++c)
    {
        Biquad* dry = kWeighting + 2 * (dryPair + c);
        Biquad* wet = kWeighting + 2 * (processedPair + c);
        const float* drySamples = instance.delayedDry[c].data();
        for (int i = 0; i < n; ++i)
        {
            const double u = kWeighted (dry, drySamples[i]);
            matchInSum += u * u;
            const float p = processed[c][i];
            const double v = kWeighted (wet, std::abs (p) < 10000.0f ? p : 0.0f);
            matchOutSum += v * v;
        }
    }

    matchCount += n;
    if (matchCount < matchBlockLength)
        return;
    completeLevelMatchBlock (instance);
}

void CompressorEngine::completeLevelMatchBlock (const CompressorInstance& instance)
{
    // Mid and side carry half the power of left and right; the factor keeps
    // the silence threshold on the power of left and right.
    const double a = instance.stereoMode == 2 && numChannels == 2 ? 2.0 : 1.0;
    const double in = a * matchInSum / matchCount;
    if (in > silenceThreshold)
    {
        if (matchHoldOff > 0)
        {
            --matchHoldOff;
        }
        else
        {
            matchBlocks = std::min (matchBlocks + 1, maxAveragedBlocks);
            matchInAverage += (in - matchInAverage) / matchBlocks;
            const double out = a * matchOutSum / matchCount;
            matchOutAverage += (out - matchOutAverage) / matchBlocks;
            if (matchBlocks >= blocksBeforeGain)
            {
                const double gain = 10.0 * elementary::log10 (std::max (matchOutAverage, 1.0e-12) / matchInAverage);
                const float db = (float) std::clamp (gain, -maxGainDb, maxGainDb);
                matchAppliedDb = db;
                matchGainDb.store (db, std::memory_order_relaxed);
                matchMeasured = true;
                matchGainValid.store (true, std::memory_order_relaxed);
            }
        }
    }
    matchInSum = matchOutSum = 0.0;
    matchCount = 0;
}

void CompressorEngine::applyLevelMatchGain (float* const* working, int n)
{
    const float target = matchTarget();
    if (matchRamp <= 0.0f && target <= 0.0f)
        return;

    const auto v = static_cast<float> (elementary::exp10 (static_cast<double> (matchAppliedDb / 20.0f)));
    for (int i = 0; i < n; ++i)
    {
        if (matchRamp < target)
            matchRamp = std::min (target, matchRamp + matchRampStep);
        else if (matchRamp > target)
            matchRamp = std::max (target, matchRamp - matchRampStep);
        const float g = 1.0f + matchRamp * (v - 1.0f);
        for (int c = 0; c < numChannels; ++c)
            working[c][i] *= g;
    }
}
