// The gain cell's per-sample signal path.

#include "engine/GainCell.h"
#include "engine/OutputStage.h"

#include <cmath>

using celllanes::Doubles;

namespace
{
// Samples that are not finite or of magnitude 10000 or more count as silence.
inline float guardSample (float sample) noexcept
{
    return std::fabs (sample) < 10000.0f ? sample : 0.0f;
}

using celllanes::flushTiny;

inline void stepTowards (double& state, double target, double coefficient) noexcept
{
    state += (target - state) * coefficient;
}

inline void stepTowards (Doubles& state, Doubles target, double coefficient) noexcept
{
    state += (target - state) * coefficient;
}

// The knee's power base of every lane; the square, the usual power, in lanes.
Doubles kneePowerBase (const KneeShape& knee, Doubles u) noexcept
{
    if (knee.power == 2.0)
        return 1.0 + u * u;
    alignas (16) double values[Doubles::size];
    u.store_aligned (values);
    for (double& value : values)
        value = knee.powerBase (value);
    return Doubles::load_aligned (values);
}

// Narrows count doubles as fastPow does, raises them in float lanes and widens
// the results again (count a multiple of four, at most 8).
void raiseInLanes (const double* bases, double exponent, double* results, int count) noexcept
{
    alignas (16) float narrowed[8];
    alignas (16) float raised[8];
    for (int i = 0; i < count; ++i)
        narrowed[i] = cellmath::toFloat (bases[i]);
    celllanes::fastPow (narrowed, static_cast<float> (exponent), raised, count);
    for (int i = 0; i < count; ++i)
        results[i] = static_cast<double> (raised[i]);
}
} // namespace

// Everything one host sample needs at the oversampled rate. Only the entries
// of the cell's channels (and of the key, when given) are written and read.
struct GainCell::Frame
{
    float input[2];
    float audio[2][4];
    float key[2][4];
    float processed[2][4];
    double gain[2];
};

void GainCell::process (float* const* channels, int numSamples, const float* const* key) noexcept
{
    if (activeMix == 0.0 && activeMixTarget == 0.0)
    {
        processAsDelay (channels, numSamples);
        return;
    }
    startCall (key);

    const OutputStage outputStage (params);
    const bool linked = linkChannels && numChannels == 2;
    for (int n = 0; n < numSamples; ++n)
    {
        const bool compressOn = ! (limitMix >= 1.0 && limitMixTarget >= 1.0);
        const bool limitOn = limitMix > 0.0 || limitMixTarget > 0.0;
        switchPaths (compressOn, limitOn);
        advanceRamps();

        Frame frame;
        upsampleInputs (channels, key, n, frame);

        // The side chains first, then the element and output stage: the two
        // do not depend on each other within a host sample.
        Doubles detector[4];
        for (int j = 0; j < oversamplingFactor; ++j)
        {
            const float* source[2] { key != nullptr ? frame.key[0] : frame.audio[0],
                                     key != nullptr ? frame.key[1] : frame.audio[1] };
            detector[j] = detect (Doubles { static_cast<double> (source[0][j]),
                                           numChannels == 2 ? static_cast<double> (source[1][j]) : 0.0 });
        }
        double compressLevel[4][2] {};
        double limitLevel[4][2] {};
        if (compressOn)
            driveLevels (compressPath, detector, compressLevel);
        if (limitOn)
            driveLevels (limitPath, detector, limitLevel);

        for (int j = 0; j < oversamplingFactor; ++j)
        {
            if (linked)
            {
                const double* c = compressLevel[j];
                const double* l = limitLevel[j];
                frame.gain[0] = frame.gain[1] = elements[0].process (lightFor (c[1] > c[0] ? c[1] : c[0], l[1] > l[0] ? l[1] : l[0]));
            }
            else
            {
                for (int ch = 0; ch < numChannels; ++ch)
                    frame.gain[ch] = elements[ch].process (lightFor (compressLevel[j][ch], limitLevel[j][ch]));
            }
            meterGain = frame.gain[0];

            for (int ch = 0; ch < numChannels; ++ch)
                frame.processed[ch][j] = outputStage.shape (applyGain (frame.audio[ch][j], frame.gain[ch]));
        }

        for (int ch = 0; ch < numChannels; ++ch)
        {
            const double wet = blockDc (ch, decimate (ch, frame.processed[ch]));
            const double dry = delayDry (ch, frame.input[ch]);
            channels[ch][n] = static_cast<float> ((1.0 - activeMix) * dry + activeMix * wet);
        }
        dryDelayIndex = (dryDelayIndex + 1) % latency;
    }
}

void GainCell::processAsDelay (float* const* channels, int numSamples) noexcept
{
    settleSmoothedValues();
    needsClear = true;

    for (int n = 0; n < numSamples; ++n)
    {
        for (int ch = 0; ch < numChannels; ++ch)
            channels[ch][n] = delayDry (ch, guardSample (channels[ch][n]));
        dryDelayIndex = (dryDelayIndex + 1) % latency;
    }
}

void GainCell::startCall (const float* const* key) noexcept
{
    if (needsClear)
    {
        clearState();
        needsClear = false;
        activeHoldCounter = static_cast<int> (sampleRate * 0.005);
    }

    // A key that appears continues from the audio path's filter history.
    if (key != nullptr && ! keyWasPresent)
    {
        for (int ch = 0; ch < numChannels; ++ch)
        {
            longFilters[2 + ch] = longFilters[ch];
            shortFilters[2 + ch] = shortFilters[ch];
        }
    }
    keyWasPresent = key != nullptr;
}

void GainCell::switchPaths (bool compressOn, bool limitOn) noexcept
{
    if (compressOn && ! compressPathOn)
    {
        compressPath.clear();
        pathWarmupCounter = pathWarmupSamples;
    }
    if (limitOn && ! limitPathOn)
    {
        limitPath.clear();
        pathWarmupCounter = pathWarmupSamples;
    }
    compressPathOn = compressOn;
    limitPathOn = limitOn;
}

void GainCell::advanceRamps() noexcept
{
    const double r = rampCoefficient;
    stepTowards (reductionGain, reductionGainTarget, r);
    stepTowards (outputGain, outputGainTarget, r);
    stepTowards (distortion, distortionTarget, r);

    // a path that has just started settles before the crossfade moves
    if (pathWarmupCounter == 0)
        stepTowards (limitMix, limitMixTarget, r);
    else
        --pathWarmupCounter;

    if (activeHoldCounter == 0)
        stepTowards (activeMix, activeMixTarget, r);
    else
        --activeHoldCounter;

    if (std::fabs (limitMix - limitMixTarget) < 1e-6)
        limitMix = limitMixTarget;
    if (std::fabs (activeMix - activeMixTarget) < 1e-6)
        activeMix = activeMixTarget;
}

void GainCell::upsampleInputs (float* const* channels, const float* const* key, int n, Frame& frame) noexcept
{
    for (int ch = 0; ch < numChannels; ++ch)
    {
        const float input = guardSample (channels[ch][n]);
        channels[ch][n] = input;
        frame.input[ch] = input;
        oversample (ch, input, frame.audio[ch]);
        if (key != nullptr)
            oversample (2 + ch, guardSample (key[ch][n]), frame.key[ch]);
    }
}

void GainCell::oversample (int filter, float input, float* output) noexcept
{
    float first, second;
    longFilters[filter].upsample (input, first, second);
    if (oversamplingFactor == 4)
    {
        shortFilters[filter].upsample (first, output[0], output[1]);
        shortFilters[filter].upsample (second, output[2], output[3]);
    }
    else
    {
        output[0] = first;
        output[1] = second;
    }
}

Doubles GainCell::detect (Doubles input) noexcept
{
    stepTowards (detectorDcState, input, detectorDcCoefficient);
    flushTiny (detectorDcState);
    const Doubles h = input - detectorDcState;

    stepTowards (detectorLowState, h, detectorLowCoefficient);
    stepTowards (detectorHighState, h, detectorHighCoefficient);
    Doubles y = h + detectorLowAmount * detectorLowState + detectorHighAmount * (h - detectorHighState);

    for (int k = 0; k < 3; ++k)
    {
        const BiquadCoefficients& c = peakCoefficients[k];
        Doubles* state = peakState[k];
        const Doubles out = c.b0 * y + state[0];
        state[0] = c.b1 * y - c.a1 * out + state[1];
        state[1] = c.b2 * y - c.a2 * out;
        flushTiny (state[0]);
        flushTiny (state[1]);
        y = out;
    }
    return y;
}

// Emphasis, Reduction gain and knee, then the exact inverse of the emphasis;
// the drive level is the result's magnitude plus the drive term. The knee and
// the drive term are raised for all oversampled steps together: the knee does
// not depend on the inverse's feedback, and nothing feeds back from the term.
void GainCell::driveLevels (SideChainPath& path, const Doubles* detector, double (*levels)[2]) noexcept
{
    const int count = 2 * oversamplingFactor;
    Doubles k[4];
    alignas (16) double kneeBase[8];
    alignas (16) double kneeGain[8];
    celllanes::DoubleMask passes[4];
    for (int j = 0; j < oversamplingFactor; ++j)
    {
        stepTowards (path.emphasis, detector[j], path.emphasisCoefficient);
        k[j] = (detector[j] + path.emphasisAmount * path.emphasis) * reductionGain;
        flushTiny (path.emphasis);
        const Doubles u = celllanes::magnitude (k[j]) * path.knee.scale;
        passes[j] = u < Doubles (1e-12);
        kneePowerBase (path.knee, u).store_aligned (kneeBase + 2 * j);
    }
    raiseInLanes (kneeBase, path.knee.exponent, kneeGain, count);

    alignas (16) double magnitudes[8];
    alignas (16) double terms[8];
    for (int j = 0; j < oversamplingFactor; ++j)
    {
        const Doubles gain = xsimd::select (passes[j], Doubles (1.0), Doubles::load_aligned (kneeGain + 2 * j));
        const Doubles v = k[j] * gain;
        const Doubles x = (v - path.inverse * path.inverseFeedback) * path.inverseScale;
        stepTowards (path.inverse, x, path.emphasisCoefficient);
        flushTiny (path.inverse);
        celllanes::magnitude (x).store_aligned (magnitudes + 2 * j);
        path.drive.process (x, driveLowCoefficient, driveHighCoefficient, driveLowOrder, driveHighOrder)
            .store_aligned (terms + 2 * j);
    }
    raiseInLanes (terms, params.driveTermExponent, terms, count);

    for (int j = 0; j < oversamplingFactor; ++j)
        for (int ch = 0; ch < 2; ++ch)
            levels[j][ch] = magnitudes[2 * j + ch] + driveTermScale * terms[2 * j + ch];
}

double GainCell::lightFor (double compressLevel, double limitLevel) const noexcept
{
    const double m = limitMix;
    if (m <= 0.0)
        return tableLight (calibration.compressTable, compressLevel);
    if (m >= 1.0)
        return tableLight (calibration.limitTable, limitLevel);
    return (1.0 - m) * tableLight (calibration.compressTable, compressLevel)
           + m * tableLight (calibration.limitTable, limitLevel);
}

double GainCell::tableLight (const float* table, double driveLevel) const noexcept
{
    if (! (driveLevel > 1e-4))
        return 0.0;
    return lookupDbTable (table, 20.0 * std::log10 (driveLevel) - calibration.detectorPeakDb, CellCalibration::tableSize);
}

float GainCell::applyGain (float sample, double gain) const noexcept
{
    const double a = sample * gain;
    double u = params.distortionScale * distortion * a;
    if (params.distortionLimit > 0.0)
    {
        const double scaled = u * inverseDistortionLimit;
        u = u / std::sqrt (1.0 + scaled * scaled);
    }
    return static_cast<float> ((a - u * a) * outputGain);
}

float GainCell::decimate (int ch, const float* processed) noexcept
{
    if (oversamplingFactor == 2)
        return longFilters[ch].downsample (processed[0], processed[1]);

    const float earlier = shortFilters[ch].downsample (processed[0], processed[1]);
    const float later = shortFilters[ch].downsample (processed[2], processed[3]);
    const float result = longFilters[ch].downsample (heldHalfRate[ch], earlier);
    heldHalfRate[ch] = later;
    return result;
}

double GainCell::blockDc (int ch, float sample) noexcept
{
    double out = (sample - outputDcInput[ch]) * outputDcGain + outputDcState[ch] * outputDcPole;
    outputDcInput[ch] = sample;
    if (std::fabs (out) < 1e-20)
        out = 0.0;
    outputDcState[ch] = out;
    return out;
}

float GainCell::delayDry (int ch, float input) noexcept
{
    float& slot = dryDelay[ch][dryDelayIndex];
    const float dry = slot;
    slot = input;
    return dry;
}
