// The gain cell's per-sample signal path.

#include "engine/GainCell.h"
#include "engine/OutputStage.h"

#include <cmath>

namespace
{
// Samples that are not finite or of magnitude 10000 or more count as silence.
inline float guardSample (float sample) noexcept
{
    return std::fabs (sample) < 10000.0f ? sample : 0.0f;
}

inline void flushTiny (double& state) noexcept
{
    if (std::fabs (state) < 1e-30)
        state = 0.0;
}

inline void stepTowards (double& state, double target, double coefficient) noexcept
{
    state += (target - state) * coefficient;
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
        double compressLevel[4][2] {};
        double limitLevel[4][2] {};
        for (int j = 0; j < oversamplingFactor; ++j)
        {
            for (int ch = 0; ch < numChannels; ++ch)
            {
                const double detector = detect (ch, key != nullptr ? frame.key[ch][j] : frame.audio[ch][j]);
                if (compressOn)
                    compressLevel[j][ch] = compressDriveLevel (ch, detector);
                if (limitOn)
                    limitLevel[j][ch] = limitDriveLevel (ch, detector);
            }
        }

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
        for (int ch = 0; ch < 2; ++ch)
        {
            compressEmphasisState[ch] = 0.0;
            compressInverseState[ch] = 0.0;
            compressDrive[ch].clear();
        }
        pathWarmupCounter = pathWarmupSamples;
    }
    if (limitOn && ! limitPathOn)
    {
        for (int ch = 0; ch < 2; ++ch)
        {
            limitEmphasisState[ch] = 0.0;
            limitInverseState[ch] = 0.0;
            limitDrive[ch].clear();
        }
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

double GainCell::detect (int ch, double input) noexcept
{
    stepTowards (detectorDcState[ch], input, detectorDcCoefficient);
    flushTiny (detectorDcState[ch]);
    const double h = input - detectorDcState[ch];

    stepTowards (detectorLowState[ch], h, detectorLowCoefficient);
    stepTowards (detectorHighState[ch], h, detectorHighCoefficient);
    double y = h + detectorLowAmount * detectorLowState[ch] + detectorHighAmount * (h - detectorHighState[ch]);

    for (int k = 0; k < 3; ++k)
    {
        const BiquadCoefficients& c = peakCoefficients[k];
        double* state = peakState[ch][k];
        const double out = c.b0 * y + state[0];
        state[0] = c.b1 * y - c.a1 * out + state[1];
        state[1] = c.b2 * y - c.a2 * out;
        flushTiny (state[0]);
        flushTiny (state[1]);
        y = out;
    }
    return y;
}

double GainCell::compressDriveLevel (int ch, double detector) noexcept
{
    return sideChainDrive (detector, compressEmphasisCoefficient, compressEmphasisAmount, compressKnee,
                           compressInverseFeedback, compressInverseScale, compressEmphasisState[ch],
                           compressInverseState[ch], compressDrive[ch]);
}

double GainCell::limitDriveLevel (int ch, double detector) noexcept
{
    return sideChainDrive (detector, limitEmphasisCoefficient, limitEmphasisAmount, limitKnee, limitInverseFeedback,
                           limitInverseScale, limitEmphasisState[ch], limitInverseState[ch], limitDrive[ch]);
}

// Emphasis, Reduction gain and knee, then the exact inverse of the emphasis;
// the drive level is the result's magnitude plus the drive term.
inline double GainCell::sideChainDrive (double detector, double coefficient, double amount, const KneeShape& knee,
                                        double inverseFeedback, double inverseScale, double& emphasis, double& inverse,
                                        DriveFilter& drive) const noexcept
{
    stepTowards (emphasis, detector, coefficient);
    const double k = (detector + amount * emphasis) * reductionGain;
    const double v = k * knee.evaluate (k);
    const double x = (v - inverse * inverseFeedback) * inverseScale;
    stepTowards (inverse, x, coefficient);
    flushTiny (emphasis);
    flushTiny (inverse);

    const double term = drive.process (x, driveLowCoefficient, driveHighCoefficient, driveLowOrder, driveHighOrder);
    return std::fabs (x) + driveTermScale * fastPow (term, params.driveTermExponent);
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
