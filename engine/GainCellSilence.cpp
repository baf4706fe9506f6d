// The gain cell in silence: whether a block of zeros would leave its state as
// it is, and what such a block does to it then (engine/Silence.h).

#include "engine/GainCell.h"
#include "engine/SampleMath.h"
#include "engine/Silence.h"

using celllanes::Doubles;

namespace
{
// Lane 1 of a mono cell runs (on zeros) only while the cell runs alone; in a
// pair its lanes hold the partner's channel for the block and stand still.
bool isZero (Doubles state, bool laneOneRuns) noexcept
{
    return celllanes::lane (state, 0) == 0.0 && (! laneOneRuns || celllanes::lane (state, 1) == 0.0);
}

// Whether a one-pole step leaves the value where it is.
bool isSteady (double value, double target, double coefficient) noexcept
{
    double next = value;
    samplemath::onePoleStep (next, target, coefficient);
    return next == value;
}

bool belowRest (Doubles state) noexcept
{
    return xsimd::all (xsimd::abs (state) < Doubles (silence::restThreshold));
}

// The rest threshold's flush of one state in each lane; zeros keep their sign.
void flushLanes (Doubles& state) noexcept
{
    if (belowRest (state))
        state = xsimd::select (state == Doubles (0.0), state, Doubles (0.0));
}
} // namespace

bool GainCell::restsInSilence (bool keyPresent, const GainCell* partner) const noexcept
{
    if (runsAsDelay())
        return dryDelayIsSilent();

    // A path runs in both lanes of a pair when either cell has it on.
    const bool paired = partner != nullptr && canPairWith (*partner);
    const bool compressRuns = compressPathOn || (paired && partner->compressPathOn);
    const bool limitRuns = limitPathOn || (paired && partner->limitPathOn);
    return ! needsClear && keyWasPresent == keyPresent && rampsAtRest()
           && sideChainIsEmpty (! paired, compressRuns, limitRuns) && audioPathIsSilent (! paired) && dryDelayIsSilent();
}

// The next sample's ramp step would change nothing: no path starts, no
// counter runs, every smoothed value sits where its step leaves it.
bool GainCell::rampsAtRest() const noexcept
{
    const bool compressOn = ! (limitMix >= 1.0 && limitMixTarget >= 1.0);
    const bool limitOn = limitMix > 0.0 || limitMixTarget > 0.0;
    return compressOn == compressPathOn && limitOn == limitPathOn && pathWarmupCounter == 0 && activeHoldCounter == 0
           && limitMix == limitMixTarget && activeMix == activeMixTarget
           && isSteady (reductionGain, reductionGainTarget, rampCoefficient)
           && isSteady (outputGain, outputGainTarget, rampCoefficient)
           && isSteady (distortion, distortionTarget, rampCoefficient);
}

// With every detector and path state zero, zeros in give drive levels of
// zero, so the elements see no light.
bool GainCell::sideChainIsEmpty (bool laneOneRuns, bool compressRuns, bool limitRuns) const noexcept
{
    return channelLanes.detectorIsEmpty (laneOneRuns) && (! compressRuns || channelLanes.compress.isEmpty (laneOneRuns))
           && (! limitRuns || channelLanes.limit.isEmpty (laneOneRuns));
}

bool GainCell::ChannelLanes::detectorIsEmpty (bool laneOneRuns) const noexcept
{
    bool empty = isZero (detectorDcState, laneOneRuns) && isZero (detectorLowState, laneOneRuns)
                 && isZero (detectorHighState, laneOneRuns);
    for (const auto& section : peakState)
        empty = empty && isZero (section[0], laneOneRuns) && isZero (section[1], laneOneRuns);
    return empty;
}

bool GainCell::PathState::isEmpty (bool laneOneRuns) const noexcept
{
    bool empty = isZero (emphasis, laneOneRuns) && isZero (inverse, laneOneRuns);
    for (int k = 0; k < 4; ++k)
        empty = empty && isZero (drive.lowPass[k], laneOneRuns) && isZero (drive.highPass[k], laneOneRuns);
    return empty;
}

// The half-band chains' histories (up-sampling: the audio chains, and the key
// chains while a key is given; decimation reads the cell's channels) and the output DC
// blocker. In a pair, lane 1 belongs to the partner and stands still.
bool GainCell::audioPathIsSilent (bool laneOneRuns) const noexcept
{
    const int channels = laneOneRuns ? numChannels : 1;
    if (! longFilters.upsampleHistoryIsSilent() || ! longFilters.downsampleHistoryIsSilent (channels))
        return false;
    if (oversamplingFactor == 4
        && (! shortFilters.upsampleHistoryIsSilent() || ! shortFilters.downsampleHistoryIsSilent (channels)
            || ! silence::isSilent (heldHalfRate, channels)))
        return false;
    for (int ch = 0; ch < channels; ++ch)
        if (outputDcInput[ch] != 0.0 || outputDcState[ch] != 0.0)
            return false;
    return true;
}

bool GainCell::dryDelayIsSilent() const noexcept
{
    for (int ch = 0; ch < numChannels; ++ch)
        if (! silence::isSilent (dryDelay[ch], latency))
            return false;
    return true;
}

void GainCell::flushBelowRest() noexcept
{
    if (! runsAsDelay())
        channelLanes.flushBelowRest();
}

// The one-poles one by one, the peaking sections a section at a time; a path
// that is off is cleared when it starts, so flushing it changes nothing.
void GainCell::ChannelLanes::flushBelowRest() noexcept
{
    for (Doubles* state : { &detectorDcState, &detectorLowState, &detectorHighState })
        flushLanes (*state);
    for (auto& section : peakState)
        if (belowRest (section[0]) && belowRest (section[1]))
        {
            flushLanes (section[0]);
            flushLanes (section[1]);
        }
    for (PathState* path : { &compress, &limit })
    {
        flushLanes (path->emphasis);
        flushLanes (path->inverse);
        for (int k = 0; k < 4; ++k)
        {
            flushLanes (path->drive.lowPass[k]);
            flushLanes (path->drive.highPass[k]);
        }
    }
}

void GainCell::advanceThroughSilence (int numSamples) noexcept
{
    if (runsAsDelay())
    {
        settleSmoothedValues();
        needsClear = true;
    }
    else
    {
        const int steps = numSamples * oversamplingFactor;
        meterGain = elements[0].settleUnlit (steps);
        if (! linkChannels && numChannels == 2)
            elements[1].settleUnlit (steps);
    }
    dryDelayIndex = (dryDelayIndex + numSamples) % latency;
}
