// The Hushel stage: each section's design, its crossfade to a new design and the
// run of the five sections, the engage ramp and the phase over a block.

#include "engine/HushelStage.h"

#include "engine/DesignFrequency.h"
#include "engine/ElementaryFunctions.h"
#include "engine/SampleMath.h"

#include <algorithm>
#include <cmath>

namespace
{
using samplemath::guarded;
using samplemath::rampTowards;
using samplemath::twoPi;

// Q of 1/√2 gives the Butterworth response of both 12 dB per octave passes.
constexpr double butterworthQ = 0.70710678118654752440084436210485;
// The bell's Q is chosen by narrowMid: 2 when narrow, 0.7 when broad.
constexpr double narrowBellQ = 2.0;
constexpr double broadBellQ = 0.7;
} // namespace

void HushelStage::prepare (double fs, int channels)
{
    sampleRate = fs;
    // Clamped to 1 or 2 because work and each filter's state hold two channels at most.
    numChannels = std::clamp (channels, 1, 2);
    // One ramp length serves every 10 ms move: at 48000 Hz it is 480 samples, so fadeStep and
    // engageStep are 1/480. At rates under 50 Hz it is 1 sample and every ramp jumps.
    const double rampLength = std::max (1.0, std::round (fs * 0.01));
    fadeStep = 1.0 / rampLength;
    engageStep = 1.0 / rampLength;
    // Polarity travels from +1 to -1, a span of 2, so its step is doubled to cover that span in
    // the same ramp length.
    polarityStep = 2.0 / rampLength;
    // Targets must be designed for the new rate before reset(), because snapFilters copies each
    // target into the running filter.
    retarget();
    reset();
}

void HushelStage::reset()
{
    snapFilters();
    engage = settings.on ? 1.0 : 0.0;
    polarity = settings.invert ? -1.0 : 1.0;
    // Runs last because transparency reads the engage and polarity values just set.
    updateTransparency();
}

void HushelStage::setSettings (const HushelSettings& newSettings) noexcept
{
    // A NaN field never compares equal, so such settings retarget on every call; the NaN itself is
    // rejected by the finiteness tests in the designs.
    if (newSettings == settings)
        return;
    settings = newSettings;
    retarget();
    // Only targets change here; the crossfade towards them starts in the next processFilters
    // chunk, which a non-unit target reaches by clearing transparency.
    updateTransparency();
}

//==============================================================================
bool HushelStage::isUsableCorner (double hz) const
{
    // At 48000 Hz a corner must lie below 21600 Hz; zero, negative and non-finite frequencies
    // leave the section out.
    return std::isfinite (hz) && hz > 0.0 && hz < 0.45 * sampleRate;
}

HushelStage::Design HushelStage::bandDesign (double hz, double gainDb, double q) const
{
    // A gain of exactly 0 dB is flat, so the band is left out rather than run as a filter that
    // changes nothing.
    if (! settings.bandsIn || ! isUsableCorner (hz) || ! std::isfinite (gainDb) || gainDb == 0.0)
        return {};
    return { hz, gainDb, q };
}

HushelStage::Design HushelStage::designFor (int section) const
{
    switch (section)
    {
        case highPass:
        case lowPass:
        {
            const double hz = section == highPass ? settings.highPassHz : settings.lowPassHz;
            if (! settings.filtersIn || ! isUsableCorner (hz))
                return {};
            return { hz, 0.0, butterworthQ };
        }
        // Shelves take no Q, so their design carries 0 for it.
        case lowShelf: return bandDesign (settings.lowShelfHz, settings.lowShelfDb, 0.0);
        case bell: return bandDesign (settings.midHz, settings.midDb, settings.narrowMid ? narrowBellQ : broadBellQ);
        default: return bandDesign (settings.highShelfHz, settings.highShelfDb, 0.0);
    }
}

BiquadCoefficients HushelStage::coefficientsFor (int section, const Design& d) const
{
    // A unit section gets default coefficients; they are never run, since runPath and runCrossfade
    // skip unit filters.
    if (d.isUnit())
        return {};
    switch (section)
    {
        case highPass: return BiquadCoefficients::makePass (false, d.hz, d.q, sampleRate);
        case lowPass: return BiquadCoefficients::makePass (true, d.hz, d.q, sampleRate);
        case lowShelf: return BiquadCoefficients::makeShelf (false, d.hz, d.gainDb, sampleRate);
        case highShelf: return BiquadCoefficients::makeShelf (true, d.hz, d.gainDb, sampleRate);
        default:
            // The bell's amplitude term is 10^(dB/40), the square root of the linear gain: 6 dB
            // gives about 1.413.
            return BiquadCoefficients::makePeak (twoPi * clampDesignFrequency (d.hz, sampleRate) / sampleRate,
                                                 elementary::exp10 (d.gainDb / 40.0), d.q);
    }
}

void HushelStage::retarget()
{
    for (int s = 0; s < numSections; ++s)
        paths[s].target = designFor (s);
}

// Every section runs its target design at once, from empty filters.
void HushelStage::snapFilters()
{
    for (int s = 0; s < numSections; ++s)
    {
        auto& path = paths[s];
        path.current.design = path.target;
        path.current.coefficients = coefficientsFor (s, path.target);
        // Both channels start empty, whichever channel count is running.
        path.current.state[0] = path.current.state[1] = {};
        path.fading = false;
        path.fade = 0.0;
    }
}

void HushelStage::updateTransparency()
{
    if (! settings.on)
    {
        // While the section is out, the stage stays active until the fade-out has brought engage
        // exactly to 0.
        transparent = engage == 0.0;
        return;
    }
    transparent = engage == 1.0 && polarity == 1.0 && ! settings.invert;
    for (const auto& path : paths)
        transparent = transparent && ! path.fading && path.current.design.isUnit() && path.target.isUnit();
}

void HushelStage::beginCrossfades()
{
    for (int s = 0; s < numSections; ++s)
    {
        auto& path = paths[s];
        // A path already fading is skipped, so a change arriving mid-crossfade waits for a later
        // chunk. A target equal to the running design starts no crossfade.
        if (path.fading || path.current.design == path.target)
            continue;
        path.next.design = path.target;
        path.next.coefficients = coefficientsFor (s, path.target);
        path.next.state[0] = path.next.state[1] = {};
        path.fade = 0.0;
        path.fading = true;
    }
}

//==============================================================================
void HushelStage::process (float* const* channels, int numSamples) noexcept
{
    processBlock (channels, numSamples, true);
}

// A silent block takes the rest threshold's flush first, whether it then runs
// through the filters or passes untouched (as it may, when the stage rests
// after the flush and maySkipSilence allows).
void HushelStage::processBlock (float* const* channels, int numSamples, bool maySkipSilence) noexcept
{
    // Returning here leaves the buffer untouched, bit for bit.
    if (transparent)
        return;

    const int count = channelCount (channels);
    // The flush is taken even when the block is then filtered.
    const bool silent = takesRestFlush (channels, numSamples, count);
    if (maySkipSilence && silent && restsInSilence (count))
        return;
    processFilters (channels, numSamples, count);
}

// The same pointer twice is one channel.
int HushelStage::channelCount (const float* const* channels) const noexcept
{
    return numChannels == 2 && channels[1] != channels[0] ? 2 : 1;
}

void HushelStage::processFilters (float* const* channels, int numSamples, int count) noexcept
{
    // Fading in from silence: the filters start empty, at their targets.
    if (engage == 0.0)
        snapFilters();

    for (int offset = 0; offset < numSamples; offset += chunkSize)
    {
        // A 300-sample block runs as chunks of 128, 128 and 44.
        const int n = std::min (chunkSize, numSamples - offset);
        // Called per chunk, so a change held back by a crossfade that ended in the previous chunk
        // starts here.
        beginCrossfades();
        for (int c = 0; c < count; ++c)
            for (int i = 0; i < n; ++i)
                work[c][i] = guarded (channels[c][offset + i]);
        for (auto& path : paths)
            runPath (path, n, count);
        writeOutput (channels, offset, n, count);
    }
    updateTransparency();
}

void HushelStage::runPath (Path& path, int n, int count)
{
    // The crossfade already ran the current filter up to sample i; the new current filter takes
    // the rest of the chunk. While fading continues, i is n and runFilter does nothing.
    const int i = path.fading ? runCrossfade (path, n, count) : 0;
    if (! path.current.design.isUnit())
        runFilter (path.current, i, n, count);
}

// Runs both filters and mixes them until the crossfade ends; returns the index
// of the first sample after it (n if it goes on into the next chunk).
int HushelStage::runCrossfade (Path& path, int n, int count)
{
    Filter& from = path.current;
    Filter& to = path.next;
    const bool fromUnit = from.design.isUnit();
    const bool toUnit = to.design.isUnit();
    for (int i = 0; i < n; ++i)
    {
        // The ramp advances before mixing, so the first crossfaded sample is already 1/480 new at
        // 48000 Hz. At fade 1 the mix equals the new filter's output.
        rampTowards (path.fade, 1.0, fadeStep);
        for (int c = 0; c < count; ++c)
        {
            const double x = work[c][i];
            const double a = fromUnit ? x : processBiquad (from.coefficients, from.state[c], x);
            const double b = toUnit ? x : processBiquad (to.coefficients, to.state[c], x);
            work[c][i] = a + (b - a) * path.fade;
        }
        if (path.fade >= 1.0)
        {
            // The next filter moves over with its state, so it continues without a jump.
            path.current = path.next;
            path.fading = false;
            return i + 1;
        }
    }
    return n;
}

void HushelStage::runFilter (Filter& filter, int from, int to, int count)
{
    const BiquadCoefficients k = filter.coefficients;
    if (count == 2)
    {
        BiquadState left = filter.state[0], right = filter.state[1];
        for (int i = from; i < to; ++i)
        {
            work[0][i] = processBiquad (k, left, work[0][i]);
            work[1][i] = processBiquad (k, right, work[1][i]);
        }
        filter.state[0] = left;
        filter.state[1] = right;
        return;
    }
    BiquadState s = filter.state[0];
    for (int i = from; i < to; ++i)
        work[0][i] = processBiquad (k, s, work[0][i]);
    filter.state[0] = s;
}

void HushelStage::writeOutput (float* const* channels, int offset, int n, int count)
{
    const double engageTarget = settings.on ? 1.0 : 0.0;
    const double polarityTarget = settings.invert ? -1.0 : 1.0;
    // Fully in with polarity settled, the output is polarity times wet. Otherwise both ramps
    // advance per sample, mixing wet into dry by engage.
    if (engage == 1.0 && engageTarget == 1.0 && polarity == polarityTarget)
    {
        for (int c = 0; c < count; ++c)
            for (int i = 0; i < n; ++i)
                channels[c][offset + i] = (float) (polarity * work[c][i]);
        return;
    }
    for (int i = 0; i < n; ++i)
    {
        rampTowards (engage, engageTarget, engageStep);
        rampTowards (polarity, polarityTarget, polarityStep);
        for (int c = 0; c < count; ++c)
        {
            // Dry is guarded too, so a non-finite input is mixed as 0 during a ramp.
            const double dry = guarded (channels[c][offset + i]);
            channels[c][offset + i] = (float) (dry + (polarity * work[c][i] - dry) * engage);
        }
    }
}

//==============================================================================
// A silent block takes the rest threshold's flush; returns whether it did.
bool HushelStage::takesRestFlush (const float* const* channels, int n, int count) noexcept
{
    // One channel that is not silent leaves every state unflushed.
    for (int c = 0; c < count; ++c)
        if (! silence::isSilent (channels[c], n))
            return false;
    flushBelowRest (count);
    return true;
}

// The filters that run: the current one, and the next one while it fades in.
void HushelStage::flushBelowRest (int count) noexcept
{
    for (auto& path : paths)
        for (int c = 0; c < count; ++c)
        {
            if (! path.current.design.isUnit())
                path.current.state[c].flushBelowRest();
            // The incoming filter runs only while fading, so only then is its state flushed.
            if (path.fading && ! path.next.design.isUnit())
                path.next.state[c].flushBelowRest();
        }
}

bool HushelStage::restsOnSilence() const noexcept
{
    // A transparent stage also passes silent blocks untouched.
    return transparent || restsInSilence (numChannels);
}

// In and at its polarity, with no crossfade due, the output of each sample is
// the running filters' +0 once the rest threshold's flush has been taken.
bool HushelStage::restsInSilence (int count) const noexcept
{
    if (! settings.on || settings.invert || engage != 1.0 || polarity != 1.0)
        return false;
    for (const auto& path : paths)
    {
        // A target that differs from the running design would start a crossfade on the next block,
        // so the stage is not resting.
        if (path.fading || path.current.design != path.target)
            return false;
        if (! path.current.design.isUnit())
            for (int c = 0; c < count; ++c)
            {
                // Tests a flushed copy: this const check predicts the state after the flush that
                // takesRestFlush would apply.
                BiquadState flushed = path.current.state[c];
                flushed.flushBelowRest();
                if (! restsOnZero (path.current.coefficients, flushed))
                    return false;
            }
    }
    return true;
}
