// The gain cell's per-sample signal path.

#include "engine/GainCell.h"
#include "engine/LaneTargets.h"
#include "engine/OutputStage.h"
#include "engine/SampleMath.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

using celllanes::Doubles;

namespace
{
using celllanes::flushTiny;
using samplemath::guarded;
using samplemath::onePoleStep;
} // namespace

// Whether a side-chain path runs at a host sample and whether it starts there,
// per lane, and its drive level at each oversampled step.
struct GainCell::PathSteps
{
    bool on[2];
    bool starts[2];
    double level[4][2];
};

// Everything one host sample needs at the oversampled rate. Only the entries
// of the cell's channels (and of the key, when given) are written and read.
struct GainCell::Frame
{
    // the smoothed values and path states of this sample, per lane
    double reductionGain[2];
    double limitMix[2];
    double distortion[2];
    double outputGain[2];
    double activeMix[2];
    PathSteps compress;
    PathSteps limit;

    float input[2];
};

// The oversampled signals of a run, one entry of the four half-band chains
// per oversampled step (oversamplingFactor entries per host sample), and the
// decimated output, one entry of the two audio chains per host sample.
// Between their passes the side chains keep their values of each oversampled
// step here, one lane per channel.
struct GainCell::Run
{
    static constexpr int chains = halfband::chains;
    alignas (64) float oversampled[runLength * 4][chains];
    alignas (64) float halfRate[runLength * 2][halfband::decimatedChains];
    alignas (64) float decimated[runLength][halfband::decimatedChains];
    Doubles detector[runLength * 4];
    Doubles kneeInput[runLength * 4];
    Doubles kneeGain[runLength * 4];
    Doubles magnitude[runLength * 4];
    Doubles term[runLength * 4];
    // what the tables read, per path (compress, then limit): each channel's
    // drive level at each step, or the louder channel's for linked channels,
    // and the light read there where a run reads both tables
    alignas (64) double lightLevel[2][runLength * 4 * 2];
    alignas (64) double tableLight[2][runLength * 4 * 2];
    // the light of each step and element (linked channels: of each step), in
    // dB and as the charging step takes it
    alignas (64) double lightDb[runLength * 4 * 2];
    alignas (64) double excess[runLength * 4 * 2];
    alignas (64) double reachable[runLength * 4 * 2];
    alignas (64) double reachableDb[runLength * 4 * 2];

    CellElement::LightArrays lights() noexcept { return { excess, reachable, reachableDb }; }
    int count = 0;

    // The output stage's values, two lanes to a step or a host sample (a mono
    // cell's second lane repeats its first): the gains step by step, the
    // distortion amounts and output gains sample by sample.
    static constexpr int steps = runLength * 4;
    alignas (64) double gain[steps][2];
    alignas (64) double distortionAmount[runLength][2];
    alignas (64) double outputGain[runLength][2];
};

// The block runs in runs of up to runLength host samples, stage by stage: the
// ramps, the upsampling, the side chains, the lights, the elements and the
// output. Each stage keeps the order of its own samples, and no stage reads
// what a later one writes, so the result is the sample-by-sample result; but
// the long dependency chains of different stages no longer wait for each other.
void GainCell::process (float* const* channels, int numSamples, const float* const* key) noexcept
{
    if (runsAsDelay())
    {
        processAsDelay (channels, numSamples);
        return;
    }
    startCall (key);
    runBlock (channels, numSamples, key, nullptr);
}

bool GainCell::canPairWith (const GainCell& other) const noexcept
{
    return numChannels == 1 && other.numChannels == 1 && ! runsAsDelay() && ! other.runsAsDelay()
           && latency == other.latency && oversamplingFactor == other.oversamplingFactor
           && dryDelayIndex == other.dryDelayIndex && sampleRate == other.sampleRate;
}

void GainCell::processPair (GainCell& other, float* const* channels, int numSamples, const float* const* key) noexcept
{
    const float* const keys[2] { key != nullptr ? key[0] : nullptr, key != nullptr ? key[1] : nullptr };
    if (! canPairWith (other))
    {
        float* const first[1] { channels[0] };
        float* const second[1] { channels[1] };
        process (first, numSamples, key != nullptr ? keys : nullptr);
        other.process (second, numSamples, key != nullptr ? keys + 1 : nullptr);
        return;
    }
    startCall (key);
    other.startCall (key != nullptr ? keys + 1 : nullptr);

    exchangeLanes (other);
    const bool linked = linkChannels;
    numChannels = 2;
    linkChannels = false;
    runBlock (channels, numSamples, key, &other);
    other.dryDelayIndex = dryDelayIndex;
    numChannels = 1;
    linkChannels = linked;
    exchangeLanes (other);
}

// Lane 1 of every per-channel state of this mono cell trades places with lane
// 0 of the other's; doing it twice restores both.
void GainCell::exchangeLanes (GainCell& other) noexcept
{
    channelLanes.exchangeLanes (other.channelLanes);
    std::swap (elements[1], other.elements[0]);
    for (int chain : { 0, 2 })
    {
        longFilters.exchangeChain (chain + 1, other.longFilters, chain);
        shortFilters.exchangeChain (chain + 1, other.shortFilters, chain);
    }
    std::swap (heldHalfRate[1], other.heldHalfRate[0]);
    std::swap (outputDcInput[1], other.outputDcInput[0]);
    std::swap (outputDcState[1], other.outputDcState[0]);
    std::swap (dryDelay[1], other.dryDelay[0]);
}

// The block runs in runs of up to runLength host samples, stage by stage: the
// ramps, the upsampling, the side chains, the lights, the elements and the
// output. Each stage keeps the order of its own samples, and no stage reads
// what a later one writes, so the result is the sample-by-sample result; but
// the long dependency chains of different stages no longer wait for each other.
// With a partner, lane 1 is the partner's channel and follows its ramps.
void GainCell::runBlock (float* const* channels, int numSamples, const float* const* key, GainCell* partner) noexcept
{
    static_assert (runLength <= 16, "the long half-band stage takes runs of up to 16 host samples");
    Frame frames[runLength];
    Run run;
    for (int start = 0; start < numSamples; start += runLength)
    {
        const int count = std::min (runLength, numSamples - start);
        run.count = count;
        float* const samples[2] { channels[0] + start, channels[numChannels - 1] + start };
        const float* const runKey[2] { key != nullptr ? key[0] + start : nullptr,
                                       key != nullptr ? key[numChannels - 1] + start : nullptr };
        advanceRamps (frames, count, 0);
        (partner != nullptr ? *partner : *this).advanceRampsOrCopy (frames, count, partner != nullptr);
        upsampleInputs (samples, key != nullptr ? runKey : nullptr, frames, run);
        runSideChains (frames, run, key != nullptr);
        findLights (frames, run);
        runElements (run);
        shapeOutputs (frames, run);
        decimate (run);
        writeOutputs (frames, run, samples);
        if (partner != nullptr)
            partner->meterGain = run.gain[count * oversamplingFactor - 1][1];
    }
}

// The detector over the whole run, then each path over the whole run: no
// path reads the other, and the detector reads neither.
void GainCell::runSideChains (Frame* frames, Run& run, bool fromKey) noexcept
{
    runDetector (run, fromKey ? 2 : 0);
    runPath (compressPath, channelLanes.compress, &Frame::compress, frames, run);
    runPath (limitPath, channelLanes.limit, &Frame::limit, frames, run);
}

// A path runs at a host sample when it is on in either lane; a lane where it
// is off reads no level. Emphasis, Reduction gain and knee, then the exact
// inverse of the emphasis; the drive level is the result's magnitude plus the
// drive term. The recursions go step by step and each power is raised for the
// whole run at once: the knee reads neither the inverse nor the drive filter,
// and nothing feeds back from the drive term.
void GainCell::runPath (const SideChainPath& path, PathState& state, PathSteps Frame::*steps, Frame* frames,
                        Run& run) const noexcept
{
    bool runs = false;
    for (int n = 0; n < run.count; ++n)
        runs = runs || (frames[n].*steps).on[0] || (frames[n].*steps).on[1];
    if (runs)
    {
        const int count = run.count * oversamplingFactor;
        runEmphasis (path, state, steps, frames, run);
        celllanes::fastPow (run.kneeGain, path.knee.exponent, run.kneeGain, count);
        runInverse (path, state, steps, frames, run);
        celllanes::fastPow (run.term, params.driveTermExponent, run.term, count);
    }
    for (int n = 0; n < run.count; ++n)
    {
        PathSteps& p = frames[n].*steps;
        if (! runs)
        {
            for (int j = 0; j < oversamplingFactor; ++j)
                p.level[j][0] = p.level[j][1] = 0.0;
            continue;
        }
        const celllanes::DoubleMask on { p.on[0], p.on[1] };
        for (int j = 0; j < oversamplingFactor; ++j)
        {
            const int s = n * oversamplingFactor + j;
            const Doubles level = run.magnitude[s] + driveTermScale * run.term[s];
            xsimd::select (on, level, Doubles (0.0)).store_unaligned (p.level[j]);
        }
    }
}

// The emphasis and the knee's input and base at each step of the run; a step
// where the path does not run gets a base of 0 and leaves the state alone.
// The state and the constants are held in locals for the run.
void GainCell::runEmphasis (const SideChainPath& path, PathState& state, PathSteps Frame::*steps, const Frame* frames,
                            Run& run) const noexcept
{
    const double coefficient = path.emphasisCoefficient;
    const double amount = path.emphasisAmount;
    const KneeShape knee = path.knee;
    Doubles emphasis = state.emphasis;
    for (int n = 0; n < run.count; ++n)
    {
        const PathSteps& p = frames[n].*steps;
        if (p.starts[0] || p.starts[1])
        {
            state.emphasis = emphasis;
            state.clearEmphasis (celllanes::DoubleMask { p.starts[0], p.starts[1] });
            emphasis = state.emphasis;
        }
        const bool runs = p.on[0] || p.on[1];
        const Doubles reductionGain = Doubles::load_unaligned (frames[n].reductionGain);
        for (int s = n * oversamplingFactor; s < (n + 1) * oversamplingFactor; ++s)
        {
            if (! runs)
            {
                run.kneeGain[s] = Doubles (0.0);
                continue;
            }
            const Doubles detector = run.detector[s];
            onePoleStep (emphasis, detector, coefficient);
            const Doubles kneeInput = (detector + amount * emphasis) * reductionGain;
            flushTiny (emphasis);
            run.kneeInput[s] = kneeInput;
            run.kneeGain[s] = knee.powerBase (celllanes::magnitude (kneeInput) * knee.scale);
        }
    }
    state.emphasis = emphasis;
}

// The knee's gain applied, the inverse and the drive filter at each step of
// the run, leaving the magnitude and the drive term's base; a step where the
// path does not run gets 0 for both and leaves the state alone. The states
// and the constants are held in locals for the run, and the drive filter's
// usual orders (two and two) are constants of its loop.
void GainCell::runInverse (const SideChainPath& path, PathState& state, PathSteps Frame::*steps, const Frame* frames,
                           Run& run) const noexcept
{
    const auto inverseSteps = [&] (auto lowOrder, auto highOrder) __attribute__ ((always_inline))
    {
        const double kneeScale = path.knee.scale;
        const double feedback = path.inverseFeedback;
        const double scale = path.inverseScale;
        const double coefficient = path.emphasisCoefficient;
        const double lowCoefficient = driveLowCoefficient;
        const double highCoefficient = driveHighCoefficient;
        Doubles inverse = state.inverse;
        BasicDriveFilter<Doubles> drive = state.drive;
        for (int n = 0; n < run.count; ++n)
        {
            const PathSteps& p = frames[n].*steps;
            if (p.starts[0] || p.starts[1])
            {
                state.inverse = inverse;
                state.drive = drive;
                state.clearInverse (celllanes::DoubleMask { p.starts[0], p.starts[1] });
                inverse = state.inverse;
                drive = state.drive;
            }
            const bool runs = p.on[0] || p.on[1];
            for (int s = n * oversamplingFactor; s < (n + 1) * oversamplingFactor; ++s)
            {
                if (! runs)
                {
                    run.magnitude[s] = run.term[s] = Doubles (0.0);
                    continue;
                }
                const Doubles k = run.kneeInput[s];
                const celllanes::DoubleMask passes = celllanes::magnitude (k) * kneeScale < Doubles (1e-12);
                const Doubles v = k * xsimd::select (passes, Doubles (1.0), run.kneeGain[s]);
                const Doubles x = (v - inverse * feedback) * scale;
                onePoleStep (inverse, x, coefficient);
                flushTiny (inverse);
                run.magnitude[s] = celllanes::magnitude (x);
                run.term[s] = drive.process (x, lowCoefficient, highCoefficient, lowOrder, highOrder);
            }
        }
        state.inverse = inverse;
        state.drive = drive;
    };
    using Two = std::integral_constant<int, 2>;
    if (driveLowOrder == 2 && driveHighOrder == 2)
        inverseSteps (Two {}, Two {});
    else
        inverseSteps (driveLowOrder, driveHighOrder);
}

// The light of each oversampled step and element of the run: linked channels
// share the first element and follow the louder channel of each path,
// separate channels light their two elements. Each table that a step reads
// is read for the whole run at once; where a step reads both, its light is
// their mix. What the lights mean to the charging step is worked out for the
// whole run at once.
void GainCell::findLights (Frame* frames, Run& run) const noexcept
{
    const bool linked = linkChannels && numChannels == 2;
    const int perStep = linked ? 1 : 2;
    // A step reads the compress table unless its mix is 1 in both lanes and
    // the limit table unless it is 0 in both, so a run that reads one table
    // alone takes that table's lights as they are.
    bool compressRead = false;
    bool limitRead = false;
    for (int n = 0; n < run.count; ++n)
    {
        const Frame& frame = frames[n];
        const Doubles m = linked ? Doubles (frame.limitMix[0]) : Doubles::load_unaligned (frame.limitMix);
        compressRead = compressRead || ! xsimd::all (m >= Doubles (1.0));
        limitRead = limitRead || ! xsimd::all (m <= Doubles (0.0));
    }

    // The levels a path's table reads, a host sample's steps at a time: the
    // steps of a host sample are a constant of the loop, and the count is
    // in a local, which no stored level can alias.
    const int count = run.count;
    const auto gatherLevels = [frames, linked, count] (PathSteps Frame::*steps, double* levels, auto factor)
    {
        for (int n = 0; n < count; ++n)
        {
            const PathSteps& path = frames[n].*steps;
            if (! linked)
            {
                std::memcpy (levels + n * 2 * factor, path.level, 2 * factor * sizeof (double));
                continue;
            }
            for (int j = 0; j < factor; ++j)
            {
                const double* pair = path.level[j];
                levels[n * factor + j] = pair[1] > pair[0] ? pair[1] : pair[0];
            }
        }
    };
    const auto gatherBoth = [&] (auto factor)
    {
        if (compressRead)
            gatherLevels (&Frame::compress, run.lightLevel[0], factor);
        if (limitRead)
            gatherLevels (&Frame::limit, run.lightLevel[1], factor);
    };
    if (oversamplingFactor == 4)
        gatherBoth (std::integral_constant<int, 4> {});
    else
        gatherBoth (std::integral_constant<int, 2> {});

    const int values = run.count * oversamplingFactor * perStep;
    const tablekernels::Table compressTable { calibration.compressTable, CellCalibration::tableSize, calibration.detectorPeakDb };
    const tablekernels::Table limitTable { calibration.limitTable, CellCalibration::tableSize, calibration.detectorPeakDb };
    double* compressLight = limitRead ? run.tableLight[0] : run.lightDb;
    double* limitLight = compressRead ? run.tableLight[1] : run.lightDb;
    if (compressRead)
        lanetargets::kernels->tableLights (run.lightLevel[0], values, compressTable, compressLight);
    if (limitRead)
        lanetargets::kernels->tableLights (run.lightLevel[1], values, limitTable, limitLight);
    if (compressRead && limitRead)
        mixLights (frames, run);
    elements[0].lights (run.lightDb, values, run.lights());
}

// Per lane of each pair of a run's steps that read both tables: the compress
// table's light, the limit table's, or their mix.
void GainCell::mixLights (const Frame* frames, Run& run) const noexcept
{
    const bool linked = linkChannels && numChannels == 2;
    const int perSample = oversamplingFactor * (linked ? 1 : 2);
    for (int n = 0; n < run.count; ++n)
    {
        const Frame& frame = frames[n];
        const Doubles m = linked ? Doubles (frame.limitMix[0]) : Doubles::load_unaligned (frame.limitMix);
        const bool compressOnly = xsimd::all (m <= Doubles (0.0));
        const bool limitOnly = xsimd::all (m >= Doubles (1.0));
        for (int at = n * perSample; at < (n + 1) * perSample; at += 2)
        {
            const Doubles compressLight = Doubles::load_aligned (run.tableLight[0] + at);
            const Doubles limitLight = Doubles::load_aligned (run.tableLight[1] + at);
            const Doubles mixed = (1.0 - m) * compressLight + m * limitLight;
            const Doubles light = compressOnly ? compressLight
                                  : limitOnly  ? limitLight
                                               : xsimd::select (m <= Doubles (0.0), compressLight,
                                                                xsimd::select (m >= Doubles (1.0), limitLight, mixed));
            light.store_aligned (run.lightDb + at);
        }
    }
}

// The gains of every oversampled step of the run; a channel without an
// element of its own repeats the first. The lights come a pair to a step (a
// mono cell's second repeating its first), or one to a step for linked
// channels.
void GainCell::runElements (Run& run) noexcept
{
    const bool linked = linkChannels && numChannels == 2;
    const int steps = run.count * oversamplingFactor;
    if (! linked && numChannels == 2)
        CellElement::processPair (elements[0], elements[1], run.lights(), steps, run.gain);
    else
        elements[0].processSteps (run.lights(), steps, linked ? 1 : 2, run.gain);
    meterGain = run.gain[steps - 1][0];
}

// The gain, distortion and output stage of every oversampled step of the run,
// into the decimator's input. The ramps' lane 1 repeats lane 0 in a mono cell.
// The decimator's input pairs are consecutive entries. Both lanes go in, a
// whole step at a time: a mono cell's chain 1 takes a copy of its chain 0,
// which nothing reads (the silence checks read the cell's own chains, and a
// pair's block exchanges the partner's chain in for its run).
void GainCell::shapeOutputs (const Frame* frames, Run& run) noexcept
{
    const int count = run.count;
    const int factor = oversamplingFactor;
    const double scale = params.distortionScale;
    for (int n = 0; n < count; ++n)
    {
        const Frame& frame = frames[n];
        run.distortionAmount[n][0] = scale * frame.distortion[0];
        run.distortionAmount[n][1] = scale * frame.distortion[1];
        run.outputGain[n][0] = frame.outputGain[0];
        run.outputGain[n][1] = frame.outputGain[1];
    }

    const bool viaShortStage = factor == 4;
    const outputkernels::Outputs outputs {
        viaShortStage ? shortFilters.downsampleInput (0, false) : longFilters.downsampleInput (0, false),
        viaShortStage ? shortFilters.downsampleInput (0, true) : longFilters.downsampleInput (0, true)
    };
    const outputkernels::Inputs inputs { run.oversampled[0], run.gain[0], run.distortionAmount[0], run.outputGain[0], factor };
    const outputkernels::DistortionLimit limit { params.distortionLimit > 0.0, inverseDistortionLimit };
    lanetargets::kernels->shapeOutputs (inputs, 2 * count * factor, outputs, limit, OutputStage (params));
}

// Back to the host rate. At fourfold oversampling the short stage's outputs
// pair up as the long stage's input with the second half-rate sample of each
// host sample held for the next: (held, P0), (Q0, P1), (Q1, P2), ...
void GainCell::decimate (Run& run) noexcept
{
    const int count = run.count;
    if (oversamplingFactor == 4)
    {
        shortFilters.downsample (2 * count, run.halfRate[0]);
        for (int n = 0; n < count; ++n)
        {
            std::memcpy (longFilters.downsampleInput (n, true), run.halfRate[2 * n], sizeof run.halfRate[0]);
            if (n > 0)
                std::memcpy (longFilters.downsampleInput (n, false), run.halfRate[2 * n - 1], sizeof run.halfRate[0]);
        }
        float* firstEarlier = longFilters.downsampleInput (0, false);
        for (int ch = 0; ch < 2; ++ch)
        {
            firstEarlier[ch] = heldHalfRate[ch];
            heldHalfRate[ch] = run.halfRate[2 * count - 1][ch];
        }
    }
    longFilters.downsample (count, run.decimated[0]);
}

// Each channel's run of outputs: the decimated signal through the DC blocker,
// crossfaded with the dry input delayed by the latency. The blocker's states
// and the delay's position are held in locals for the run.
void GainCell::writeOutputs (const Frame* frames, const Run& run, float* const* channels) noexcept
{
    int index = dryDelayIndex;
    for (int ch = 0; ch < numChannels; ++ch)
    {
        double input = outputDcInput[ch];
        double state = outputDcState[ch];
        float* const delay = dryDelay[ch];
        index = dryDelayIndex;
        for (int n = 0; n < run.count; ++n)
        {
            const float sample = run.decimated[n][ch];
            double wet = (sample - input) * outputDcGain + state * outputDcPole;
            input = sample;
            if (std::fabs (wet) < 1e-20)
                wet = 0.0;
            state = wet;
            const double dry = delay[index];
            delay[index] = frames[n].input[ch];
            index = nextDelayIndex (index);
            const double mix = frames[n].activeMix[ch];
            channels[ch][n] = static_cast<float> ((1.0 - mix) * dry + mix * wet);
        }
        outputDcInput[ch] = input;
        outputDcState[ch] = state;
    }
    dryDelayIndex = index;
}

void GainCell::processAsDelay (float* const* channels, int numSamples) noexcept
{
    settleSmoothedValues();
    needsClear = true;

    // a channel at a time, with the delay's position in a local
    int index = dryDelayIndex;
    for (int ch = 0; ch < numChannels; ++ch)
    {
        float* const samples = channels[ch];
        float* const delay = dryDelay[ch];
        index = dryDelayIndex;
        for (int n = 0; n < numSamples; ++n)
        {
            const float input = guarded (samples[n]);
            samples[n] = delay[index];
            delay[index] = input;
            index = nextDelayIndex (index);
        }
    }
    dryDelayIndex = index;
}

void GainCell::startCall (const float* const* key) noexcept
{
    if (needsClear)
    {
        clearState();
        needsClear = false;
        activeHoldCounter = static_cast<int> (sampleRate * 0.005);
    }

    // A key that appears continues from the audio path's filter history; a
    // key that goes leaves nothing that is read again.
    if (key != nullptr && ! keyWasPresent)
    {
        longFilters.startKeyChains();
        shortFilters.startKeyChains();
    }
    else if (key == nullptr && keyWasPresent)
    {
        longFilters.stopKeyChains();
        shortFilters.stopKeyChains();
    }
    keyWasPresent = key != nullptr;
}

// The smoothed parameters and the path states, held in locals for a run.
struct GainCell::Ramps
{
    const double coefficient, reductionGainTarget, outputGainTarget, distortionTarget, limitMixTarget, activeMixTarget;
    const int pathWarmupSamples;
    double reductionGain, outputGain, distortion, limitMix, activeMix;
    bool compressPathOn, limitPathOn;
    int pathWarmupCounter, activeHoldCounter;

    explicit Ramps (const GainCell& cell) noexcept
        : coefficient (cell.rampCoefficient),
          reductionGainTarget (cell.reductionGainTarget),
          outputGainTarget (cell.outputGainTarget),
          distortionTarget (cell.distortionTarget),
          limitMixTarget (cell.limitMixTarget),
          activeMixTarget (cell.activeMixTarget),
          pathWarmupSamples (cell.pathWarmupSamples),
          reductionGain (cell.reductionGain),
          outputGain (cell.outputGain),
          distortion (cell.distortion),
          limitMix (cell.limitMix),
          activeMix (cell.activeMix),
          compressPathOn (cell.compressPathOn),
          limitPathOn (cell.limitPathOn),
          pathWarmupCounter (cell.pathWarmupCounter),
          activeHoldCounter (cell.activeHoldCounter)
    {
    }

    void keep (GainCell& cell) const noexcept
    {
        cell.reductionGain = reductionGain;
        cell.outputGain = outputGain;
        cell.distortion = distortion;
        cell.limitMix = limitMix;
        cell.activeMix = activeMix;
        cell.compressPathOn = compressPathOn;
        cell.limitPathOn = limitPathOn;
        cell.pathWarmupCounter = pathWarmupCounter;
        cell.activeHoldCounter = activeHoldCounter;
    }

    // The ramps and path states of the next sample, into one lane of the
    // frame. A path that starts is cleared when its side chain reaches this
    // sample.
    void step (Frame& frame, int lane) noexcept
    {
        const bool compressOn = ! (limitMix >= 1.0 && limitMixTarget >= 1.0);
        const bool limitOn = limitMix > 0.0 || limitMixTarget > 0.0;
        frame.compress.on[lane] = compressOn;
        frame.limit.on[lane] = limitOn;
        frame.compress.starts[lane] = compressOn && ! compressPathOn;
        frame.limit.starts[lane] = limitOn && ! limitPathOn;
        if (frame.compress.starts[lane] || frame.limit.starts[lane])
            pathWarmupCounter = pathWarmupSamples;
        compressPathOn = compressOn;
        limitPathOn = limitOn;

        const double r = coefficient;
        onePoleStep (reductionGain, reductionGainTarget, r);
        onePoleStep (outputGain, outputGainTarget, r);
        onePoleStep (distortion, distortionTarget, r);

        // a path that has just started settles before the crossfade moves
        if (pathWarmupCounter == 0)
            onePoleStep (limitMix, limitMixTarget, r);
        else
            --pathWarmupCounter;

        if (activeHoldCounter == 0)
            onePoleStep (activeMix, activeMixTarget, r);
        else
            --activeHoldCounter;

        if (std::fabs (limitMix - limitMixTarget) < 1e-6)
            limitMix = limitMixTarget;
        if (std::fabs (activeMix - activeMixTarget) < 1e-6)
            activeMix = activeMixTarget;

        frame.reductionGain[lane] = reductionGain;
        frame.limitMix[lane] = limitMix;
        frame.distortion[lane] = distortion;
        frame.outputGain[lane] = outputGain;
        frame.activeMix[lane] = activeMix;
    }
};

// The ramps of count samples into one lane of their frames.
void GainCell::advanceRamps (Frame* frames, int count, int lane) noexcept
{
    Ramps ramps (*this);
    for (int n = 0; n < count; ++n)
        ramps.step (frames[n], lane);
    ramps.keep (*this);
}

// Lane 1 of count frames from this cell's own ramps when it is a partner,
// else a copy of lane 0.
void GainCell::advanceRampsOrCopy (Frame* frames, int count, bool ownRamps) noexcept
{
    if (ownRamps)
    {
        advanceRamps (frames, count, 1);
        return;
    }
    for (int n = 0; n < count; ++n)
    {
        Frame& frame = frames[n];
        frame.compress.on[1] = frame.compress.on[0];
        frame.limit.on[1] = frame.limit.on[0];
        frame.compress.starts[1] = frame.compress.starts[0];
        frame.limit.starts[1] = frame.limit.starts[0];
        frame.reductionGain[1] = frame.reductionGain[0];
        frame.limitMix[1] = frame.limitMix[0];
        frame.distortion[1] = frame.distortion[0];
        frame.outputGain[1] = frame.outputGain[0];
        frame.activeMix[1] = frame.activeMix[0];
    }
}

// The run's guarded inputs (and key samples) through the up-sampling stages of
// the chains that run (the key chains only with a key) at once; a chain
// without a signal gets zeros. The entries are filled a channel at a time,
// with the count and the pointers in locals, which no stored sample can alias.
void GainCell::upsampleInputs (float* const* channels, const float* const* key, Frame* frames, Run& run) noexcept
{
    // entries of `size` floats: the key chains run exactly while a key is given
    const auto stage = [&] (auto size) {
        const int count = run.count;
        float* const entries = longFilters.upsampleInput (0);
        for (int i = 0; i < count * size; ++i)
            entries[i] = 0.0f;
        for (int ch = 0; ch < numChannels; ++ch)
        {
            float* const samples = channels[ch];
            for (int n = 0; n < count; ++n)
            {
                const float input = guarded (samples[n]);
                samples[n] = input;
                frames[n].input[ch] = input;
                entries[n * size + ch] = input;
            }
            if (size != halfband::chains || key == nullptr)
                continue;
            const float* const keySamples = key[ch];
            for (int n = 0; n < count; ++n)
                entries[n * size + halfband::audioChains + ch] = guarded (keySamples[n]);
        }
    };
    if (longFilters.runsKeyChains())
        stage (std::integral_constant<int, halfband::chains> {});
    else
        stage (std::integral_constant<int, halfband::audioChains> {});
    if (oversamplingFactor == 4)
    {
        longFilters.upsample (run.count, shortFilters.upsampleInput (0), shortFilters.upsampleEntrySize());
        shortFilters.upsample (2 * run.count, run.oversampled[0]);
    }
    else
    {
        longFilters.upsample (run.count, run.oversampled[0]);
    }
}

// The detector at each oversampled step of the run, reading the chains from
// `first` on (the audio's or the key's). Its states and coefficients are held
// in locals for the run, so that they stay in registers from step to step.
void GainCell::runDetector (Run& run, int first) noexcept
{
    ChannelLanes& lanes = channelLanes;
    Doubles dcState = lanes.detectorDcState;
    Doubles lowState = lanes.detectorLowState;
    Doubles highState = lanes.detectorHighState;
    Doubles peakState[3][2];
    BiquadCoefficients peak[3];
    for (int k = 0; k < 3; ++k)
    {
        peakState[k][0] = lanes.peakState[k][0];
        peakState[k][1] = lanes.peakState[k][1];
        peak[k] = peakCoefficients[k];
    }
    const double dcCoefficient = detectorDcCoefficient;
    const double lowCoefficient = detectorLowCoefficient;
    const double lowAmount = detectorLowAmount;
    const double highCoefficient = detectorHighCoefficient;
    const double highAmount = detectorHighAmount;
    const bool stereo = numChannels == 2;

    for (int s = 0; s < run.count * oversamplingFactor; ++s)
    {
        const float* entry = run.oversampled[s] + first;
        const Doubles input { static_cast<double> (entry[0]), stereo ? static_cast<double> (entry[1]) : 0.0 };
        onePoleStep (dcState, input, dcCoefficient);
        flushTiny (dcState);
        const Doubles h = input - dcState;

        onePoleStep (lowState, h, lowCoefficient);
        onePoleStep (highState, h, highCoefficient);
        Doubles y = h + lowAmount * lowState + highAmount * (h - highState);

        for (int k = 0; k < 3; ++k)
        {
            const BiquadCoefficients& c = peak[k];
            Doubles* state = peakState[k];
            const Doubles out = c.b0 * y + state[0];
            state[0] = c.b1 * y - c.a1 * out + state[1];
            state[1] = c.b2 * y - c.a2 * out;
            flushTiny (state[0]);
            flushTiny (state[1]);
            y = out;
        }
        run.detector[s] = y;
    }

    lanes.detectorDcState = dcState;
    lanes.detectorLowState = lowState;
    lanes.detectorHighState = highState;
    for (int k = 0; k < 3; ++k)
    {
        lanes.peakState[k][0] = peakState[k][0];
        lanes.peakState[k][1] = peakState[k][1];
    }
}

