/*
 * GainCell turns settings and a sample rate into the coefficients and smoothed targets of a gain
 * cell. prepare fixes the oversampling factor and latency, the detector filters, the calibration
 * (copied from the caller or from sharedCalibration), both side-chain paths, the drive term and
 * each element, then calls reset, which clears all running state and makes every smoothed value
 * jump to its target. setParameters only writes targets, read from interpolated 41- and 101-entry
 * tables, so targets set before prepare or reset are taken at once, and later ones are left for
 * the smoothing.
 */
#include "engine/GainCell.h"
#include "engine/CellDesign.h"
#include "engine/ElementaryFunctions.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>
#include <utility>

// Attenuation in dB, indexed by reduction times 40; setParameters negates it, and for reduction of
// 0.025 and up it never reads entry 0.
const float GainCell::reductionTable[41] = {
    200.0f, 84.9271f, 74.9271f, 65.9271f, 57.9271f, 50.23f, 46.35f, 44.14f, 41.83f, 39.68f,
    37.86f, 36.18f, 34.78f, 33.3f, 31.35f, 29.68f, 28.57f, 27.44f, 26.32f, 25.2f,
    24.08f, 22.68f, 21.4f, 20.56f, 19.7f, 18.8f, 16.78f, 14.14f, 11.65f, 9.26f,
    7.68f, 6.29f, 5.27f, 4.09f, 2.74f, 1.84f, 1.1f, 0.51f, -0.01f, -0.01f,
    -0.01f
};

// Indexed like reductionTable, and used together with distortionLevelTable to set the distortion
// target.
const float GainCell::distortionTable[41] = {
    0.0006f, 0.0006f, 0.0006f, 0.0008f, 0.0012f, 0.002f, 0.003f, 0.0043f, 0.0057f, 0.0072f,
    0.0089f, 0.0105f, 0.0124f, 0.0144f, 0.0168f, 0.0192f, 0.0216f, 0.024f, 0.0265f, 0.0291f,
    0.0316f, 0.0343f, 0.037f, 0.0398f, 0.0426f, 0.0455f, 0.0726f, 0.1197f, 0.1764f, 0.2452f,
    0.3299f, 0.4367f, 0.5746f, 0.7599f, 1.023f, 1.424f, 2.107f, 3.534f, 6.895f, 6.895f,
    6.895f
};

const float GainCell::distortionLevelTable[41] = {
    0.2512f, 0.2512f, 0.2512f, 0.2512f, 0.2512f, 0.2512f, 0.2512f, 0.2512f, 0.2512f, 0.2512f,
    0.2512f, 0.2455f, 0.2371f, 0.2239f, 0.1973f, 0.1738f, 0.1585f, 0.1446f, 0.1303f, 0.1189f,
    0.1072f, 0.09441f, 0.08318f, 0.07763f, 0.07162f, 0.06532f, 0.05433f, 0.04266f, 0.0335f, 0.02692f,
    0.02344f, 0.02065f, 0.01884f, 0.01698f, 0.01514f, 0.01396f, 0.01318f, 0.01245f, 0.01189f, 0.01189f,
    0.01189f
};

// Output gain in dB, indexed by the gain setting times 100; entries below -120 dB count as
// silence, so the first ten give zero gain.
const float GainCell::gainTable[101] = {
    -181.111f, -181.111f, -181.111f, -181.111f, -181.111f, -181.111f, -181.111f, -181.111f, -181.111f, -181.111f,
    -21.9481f, -19.0988f, -16.2469f, -13.404f, -10.5527f, -8.777f, -7.546f, -6.3111f, -5.0763f, -3.9143f,
    -3.0162f, -2.1182f, -1.2228f, -0.3248f, 0.3717f, 1.0003f, 1.6271f, 2.2557f, 2.8909f, 3.54f,
    4.1911f, 4.8422f, 5.4913f, 6.2544f, 7.0401f, 7.8235f, 8.6093f, 9.2691f, 9.7168f, 10.1658f,
    10.6149f, 11.0626f, 11.4295f, 11.7887f, 12.1469f, 12.5061f, 12.8859f, 13.2888f, 13.6929f, 14.0971f,
    14.5012f, 14.9713f, 15.4428f, 15.9142f, 16.3843f, 16.8194f, 17.2236f, 17.6265f, 18.0306f, 18.4329f,
    18.8134f, 19.1951f, 19.5768f, 19.9574f, 20.7586f, 21.8139f, 22.866f, 23.9213f, 24.9431f, 25.7938f,
    26.6471f, 27.5005f, 28.3512f, 29.0303f, 29.6366f, 30.243f, 30.8476f, 31.454f, 32.0604f, 32.665f,
    33.2715f, 33.8779f, 34.394f, 34.8882f, 35.3824f, 35.875f, 36.2873f, 36.5344f, 36.7807f, 37.0278f,
    37.2749f, 37.3842f, 37.474f, 37.5639f, 37.6535f, 37.7061f, 37.7061f, 37.7061f, 37.7061f, 37.7061f,
    37.7061f
};

namespace
{
using namespace celldesign;

// Table entries i and i + 1 interpolated at position (0..40), the step taken in
// single precision as the tables are stored.
double interpolate41 (const float* table, double position)
{
    // Clamping i to 39 lets position 40 read table[40] with a fraction of 1. Example: position
    // 12.5 gives 34.78 + 0.5 (33.3 - 34.78) = 34.04.
    const int i = std::min (static_cast<int> (position), 39);
    const float step = table[i + 1] - table[i];
    return static_cast<double> (table[i]) + static_cast<double> (step) * (position - i);
}

void preparePath (GainCell::SideChainPath& path, double rate, double emphasisHz, double emphasisDb, double threshold,
                  double ratio, double kneePower)
{
    // The coefficient, amount and knee are set first, because the last two fields are derived from
    // them.
    path.emphasisCoefficient = lowPassCoefficient (emphasisHz, rate);
    path.emphasisAmount = dbToGain (emphasisDb) - 1.0;
    path.knee = kneeFor (threshold, ratio, kneePower);
    path.inverseFeedback = (1.0 - path.emphasisCoefficient) * path.emphasisAmount;
    path.inverseScale = 1.0 / (1.0 + path.emphasisCoefficient * path.emphasisAmount);
}

double clampUnit (double value)
{
    // Negative values and NaN give 0, because NaN > 0 is false.
    return value > 0.0 ? std::min (value, 1.0) : 0.0;
}

void clearLanes (celllanes::Doubles& state, celllanes::DoubleMask lanes) noexcept
{
    // Lanes in the mask become zero and the other lanes keep their value.
    state = xsimd::select (lanes, celllanes::Doubles (0.0), state);
}
} // namespace

void GainCell::prepare (double newSampleRate, int channels, const CellCalibration* source)
{
    sampleRate = newSampleRate;
    numChannels = std::clamp (channels, 1, 2);
    oversamplingFactor = oversamplingFactorFor (sampleRate);
    // The latency depends only on whether the factor is 4.
    latency = oversamplingFactor == 4 ? 29 : 23;
    const double oversampledRate = oversamplingFactor * sampleRate;

    prepareDetector (oversampledRate);
    // A given calibration is copied; otherwise sharedCalibration fills it in for the oversampled
    // rate.
    if (source != nullptr)
        calibration = *source;
    else
        sharedCalibration (oversampledRate, calibration);
    // This must follow the calibration step, because preparePaths and prepareDriveTerm read
    // calibration.detectorPeakDb.
    preparePaths (oversampledRate);
    prepareDriveTerm (oversampledRate);
    for (CellElement& element : elements)
        element.prepare (oversampledRate, params);

    // One-pole coefficient at the host rate, not the oversampled one. Example: 48 kHz with a
    // rampTime of 0.01 gives 1 - exp (-1 / 480), about 0.00208.
    rampCoefficient = 1.0 - elementary::exp (-1.0 / (sampleRate * params.rampTime));
    // The DC pole runs at the host rate, and (1 + pole) / 2 sets its gain at the highest frequency
    // to 1.
    outputDcPole = elementary::exp (-2.0 * pi * params.outputDcHz / sampleRate);
    outputDcGain = (1.0 + outputDcPole) / 2.0;

    reset();
}

void GainCell::prepareDetector (double rate)
{
    detectorLowCoefficient = lowPassCoefficient (params.detectorLowHz, rate);
    detectorLowAmount = dbToGain (params.detectorLowGainDb) - 1.0;
    detectorHighCoefficient = lowPassCoefficient (params.detectorHighHz, rate);
    detectorHighAmount = dbToGain (params.detectorHighGainDb) - 1.0;
    for (int k = 0; k < 3; ++k)
        peakCoefficients[k] = peakingSection (params.peakHz[k], params.peakDb[k], params.peakQ[k], rate);
    // A frequency of zero or below gives a coefficient of 0.
    detectorDcCoefficient = params.detectorDcHz > 0.0 ? 1.0 - elementary::exp (-2.0 * pi * params.detectorDcHz / rate) : 0.0;
}

void GainCell::preparePaths (double rate)
{
    const double peakDb = calibration.detectorPeakDb;

    preparePath (compressPath, rate, params.compressEmphasisHz, params.compressEmphasisDb,
                 dbToGain (peakDb + params.compressThresholdDb), params.compressRatio, params.kneePower);
    preparePath (limitPath, rate, params.limitEmphasisHz, params.limitEmphasisDb,
                 dbToGain (peakDb + params.limitThresholdDb), params.limitRatio, params.kneePower);

    // A distortion limit of zero or below gives 0 here.
    inverseDistortionLimit = params.distortionLimit > 0.0 ? 1.0 / params.distortionLimit : 0.0;
    // 20 ms at the host rate, with a minimum of 1: 960 samples at 48 kHz.
    pathWarmupSamples = std::max (1, static_cast<int> (std::ceil (0.02 * sampleRate)));
}

void GainCell::prepareDriveTerm (double rate)
{
    const DriveTerm term (params, rate, calibration.detectorPeakDb);
    driveLowOrder = term.lowOrder;
    driveHighOrder = term.highOrder;
    driveLowCoefficient = term.lowCoefficient;
    driveHighCoefficient = term.highCoefficient;
    driveTermScale = term.scale;
}

void GainCell::clearState() noexcept
{
    for (CellElement& element : elements)
        element.clear();
    longFilters.clear();
    shortFilters.clear();

    channelLanes.clear();
    for (int ch = 0; ch < 2; ++ch)
    {
        heldHalfRate[ch] = 0.0f;
        outputDcInput[ch] = 0.0;
        outputDcState[ch] = 0.0;
    }

    pathWarmupCounter = 0;
    compressPathOn = true;
    limitPathOn = true;
    keyWasPresent = false;
}

void GainCell::PathState::clear() noexcept
{
    emphasis = inverse = 0.0;
    drive.clear();
}

void GainCell::PathState::clearEmphasis (celllanes::DoubleMask lanes) noexcept
{
    clearLanes (emphasis, lanes);
}

void GainCell::PathState::clearInverse (celllanes::DoubleMask lanes) noexcept
{
    clearLanes (inverse, lanes);
    for (int k = 0; k < 4; ++k)
    {
        clearLanes (drive.lowPass[k], lanes);
        clearLanes (drive.highPass[k], lanes);
    }
}

void GainCell::ChannelLanes::clear() noexcept
{
    *this = ChannelLanes {};
}

void GainCell::ChannelLanes::exchangeLanes (ChannelLanes& other) noexcept
{
    static_assert (std::is_trivially_copyable_v<ChannelLanes> && sizeof (ChannelLanes) % sizeof (celllanes::Doubles) == 0,
                   "the channel lanes are lane pairs of doubles and nothing else");
    // Each Doubles holds two doubles, lane 0 and then lane 1, so the struct is read as consecutive
    // pairs.
    constexpr size_t values = sizeof (ChannelLanes) / sizeof (double);
    double mine[values];
    double theirs[values];
    std::memcpy (mine, this, sizeof mine);
    std::memcpy (theirs, &other, sizeof theirs);
    // In each pair, this object's lane 1 swaps with the other object's lane 0. For example, (a0,
    // a1) and (b0, b1) become (a0, b0) and (a1, b1).
    for (size_t i = 0; i < values; i += 2)
        std::swap (mine[i + 1], theirs[i]);
    // The cast to void* lets memcpy write back into the class object.
    std::memcpy (static_cast<void*> (this), mine, sizeof mine);
    std::memcpy (static_cast<void*> (&other), theirs, sizeof theirs);
}

void GainCell::reset() noexcept
{
    clearState();
    needsClear = false;
    activeHoldCounter = 0;
    for (auto& line : dryDelay)
        for (float& sample : line)
            sample = 0.0f;
    dryDelayIndex = 0;

    // This comes after clearState, so the meter reads no reduction and the smoothed values stand
    // at the targets set last.
    settleSmoothedValues();
}

// Every smoothed value jumps to its target and the meter reads no reduction.
void GainCell::settleSmoothedValues() noexcept
{
    distortion = distortionTarget;
    reductionGain = reductionGainTarget;
    outputGain = outputGainTarget;
    limitMix = limitMixTarget;
    activeMix = activeMixTarget;
    meterGain = 1.0;
}

void GainCell::setParameters (const ChannelSettings& settings, bool active) noexcept
{
    const double r = settings.reduction;

    // Reduction: side-chain gain from the attenuation table; the first segment
    // runs linearly in amplitude from silence up to entry 1.
    if (! (r > 0.0))
        reductionGainTarget = 0.0;
    else if (r < 0.025)
        reductionGainTarget = dbToGain (-static_cast<double> (reductionTable[1])) * (r / 0.025);
    else
        reductionGainTarget = dbToGain (-interpolate41 (reductionTable, std::min (r, 1.0) * 40.0));

    // Distortion, raised so that the output stage's soft limit of the amount
    // gives the table's value at the table's signal level.
    const double position = clampUnit (r) * 40.0;
    // The position goes through clampUnit, so a NaN or negative reduction reads entry 0.
    const double amount = interpolate41 (distortionTable, position);
    const double level = interpolate41 (distortionLevelTable, position);
    if (params.distortionLimit > 0.0)
    {
        // The divisor sqrt (1 - limited^2) is floored at sqrt (0.05), so the raise is at most a
        // factor of about 4.47.
        const double limited = level * amount / params.distortionLimit;
        distortionTarget = amount / std::sqrt (std::max (0.05, 1.0 - limited * limited));
    }
    else
    {
        distortionTarget = amount;
    }

    // The limit and active flags become mix targets of 0 or 1.
    outputGainTarget = outputGainFor (settings.gain);
    limitMixTarget = settings.limit ? 1.0 : 0.0;
    activeMixTarget = active ? 1.0 : 0.0;
}

double GainCell::outputGainFor (double gainSetting) noexcept
{
    // The setting is clamped to 0..1 and i to 99, so i + 1 stays within the 101 entries.
    const double g = clampUnit (gainSetting) * 100.0;
    const int i = std::min (static_cast<int> (g), 99);
    const double f = g - i;
    const double a = gainTable[i];
    const double b = gainTable[i + 1];
    // Entries below -120 dB map to zero gain, and a segment that touches zero is interpolated
    // linearly in amplitude.
    const double gainA = a < -120.0 ? 0.0 : dbToGain (a);
    const double gainB = b < -120.0 ? 0.0 : dbToGain (b);

    // towards or from silence: linear in amplitude
    if (gainA == 0.0 || gainB == 0.0)
        return gainA + (gainB - gainA) * f;

    // in dB; a segment whose slope lies between its neighbours' follows the
    // left neighbour's line out of a and the right neighbour's line into b
    const double slope = b - a;
    double dB = a + slope * f;
    // i from 1 to 98 keeps gainTable[i - 1] and gainTable[i + 2] in range, and the left neighbour
    // must be audible.
    if (i >= 1 && i <= 98 && gainTable[i - 1] > -120.0f)
    {
        const double leftSlope = a - gainTable[i - 1];
        const double rightSlope = gainTable[i + 2] - b;
        // The 0.01 dB margin leaves straight interpolation for segments whose slope nearly equals
        // a neighbour's.
        if (slope > std::min (rightSlope, leftSlope) + 0.01 && slope < std::max (rightSlope, leftSlope) - 0.01)
        {
            // This is where a + leftSlope t equals b - (1 - t) rightSlope, so the curve is
            // continuous there. Example: i = 14 gives slopes 2.8513, 1.7757 and 1.231 and a
            // meeting point of 0.336; at f = 0.2, dB = -10.5527 + 0.5703 = -9.9824.
            const double meet = (slope - rightSlope) / (leftSlope - rightSlope);
            dB = meet > f ? a + leftSlope * f : b - (1.0 - f) * rightSlope;
        }
    }
    // Gains below -120 dB take the linear branch before this, so dB here comes only from audible
    // entries.
    return dbToGain (dB);
}
