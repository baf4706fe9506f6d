// The key equaliser: its sections' targets, glides and enable ramps, and the
// per-sample run through the sections that are on.

#include "engine/KeyEqualiser.h"

#include "engine/DesignFrequency.h"
#include "engine/ElementaryFunctions.h"
#include "engine/SampleMath.h"

#include <algorithm>
#include <cmath>

namespace
{
using samplemath::rampTowards;
using samplemath::twoPi;

// Snap distances for the glide, in the units each value glides in: log2 of Hz for frequencies, dB
// for gains and natural log for the bell's Q. Once a value is closer than this to its target it is
// set to the target, so the exact comparisons in glideIsOver and isSteady can become true.
constexpr double frequencySnap = 1.0e-4;
constexpr double gainSnap = 0.001;
constexpr double qSnap = 1.0e-4;

// Cookbook peaking section.
BiquadCoefficients makeBell (double hz, double gainDb, double q, double sampleRate)
{
    // Radian frequency per sample, 2π·f/fs, after clampDesignFrequency has limited f for this
    // sample rate.
    const double w = twoPi * clampDesignFrequency (hz, sampleRate) / sampleRate;
    // The peak design takes the amplitude 10^(dB/40), the square root of the linear gain; for
    // example +6 dB gives about 1.41 and −6 dB about 0.71.
    return BiquadCoefficients::makePeak (w, elementary::exp10 (gainDb / 40.0), q);
}

// Frequencies glide in log2 of Hz, floored at 5 Hz so a zero or negative setting still gives a
// finite value; 1000 Hz gives about 9.97.
double log2Frequency (double hz) { return elementary::log2 (std::max (hz, 5.0)); }
// Q glides as its natural log, floored at 0.05 so the log stays finite.
double logQuality (double q) { return elementary::log (std::max (q, 0.05)); }

// One exponential glide step of value towards target, snapping when close.
// Returns whether the value moved.
bool glideTowards (double& value, double target, double coefficient, double snap)
{
    // An exact match returns false without moving, so a finished glide reports no change and
    // causes no redesign.
    if (value == target)
        return false;
    // Moves a fixed fraction of the remaining distance; with coefficient 0.03, value 0 and target
    // 10 this step gives 0.3, then 0.591.
    value += (target - value) * coefficient;
    // Without the snap the exponential approach would never reach the target exactly.
    if (std::abs (target - value) < snap)
        value = target;
    return true;
}
} // namespace

KeyEqualiser::KeyEqualiser()
{
    // Section 3 is designed as a low-pass; the chain sets the same flag again when it prepares.
    lowPass.isLowPass = true;
    // Fills the targets from default settings so they hold defined values; the current values stay
    // at zero until jumpToTargets or reset copies the targets in.
    takeTargets (KeyFilterSettings {});
}

void KeyEqualiser::takeTargets (const KeyFilterSettings& s)
{
    // Index order is the section order: 0 low shelf, 1 bell, 2 high shelf, 3 low-pass.
    settings.on[0] = s.lowShelfOn;
    settings.on[1] = s.bellOn;
    settings.on[2] = s.highShelfOn;
    settings.on[3] = s.lowPassOn;
    settings.hz[0] = s.lowShelfHz;
    settings.hz[1] = s.bellHz;
    settings.hz[2] = s.highShelfHz;
    settings.hz[3] = s.lowPassHz;
    settings.gainDb[0] = s.lowShelfDb;
    settings.gainDb[1] = s.bellDb;
    settings.gainDb[2] = s.highShelfDb;
    settings.bellQ = s.bellQ;
    settings.lowPassSlope = s.lowPassSlope;

    // Converts every target once here into glide units, so glide() only compares and steps.
    for (int i = 0; i < numSections; ++i)
        targetLog2Hz[i] = log2Frequency (settings.hz[i]);
    targetLogQ = logQuality (settings.bellQ);
}

void KeyEqualiser::jumpToTargets (int i)
{
    // Gain exists only for sections 0 to 2 and Q only for the bell (section 1), so the low-pass
    // takes just its frequency.
    log2Hz[i] = targetLog2Hz[i];
    if (i < numSections - 1)
        gainDb[i] = settings.gainDb[i];
    if (i == 1)
        logQ = targetLogQ;
}

void KeyEqualiser::clearStates (int i)
{
    // Clears the filter history of one biquad section (0 to 2); the low-pass has its own reset.
    states[i] = {};
}

void KeyEqualiser::setSettings (const KeyFilterSettings& s, bool smooth) noexcept
{
    // Targets first, so the jumps and redesigns below use the new values.
    takeTargets (s);

    for (int i = 0; i < numSections - 1; ++i)
    {
        const double target = settings.on[i] ? 1.0 : 0.0;
        // A section switched on while fully faded out starts at its new targets with a fresh
        // design and cleared history, instead of gliding from old values or replaying stale state
        // as it fades in.
        if (settings.on[i] && enable[i] <= 0.0)
        {
            jumpToTargets (i);
            updateSection (i);
            clearStates (i);
        }
        // With smoothing, advance() ramps enable towards this target by enableStep per sample;
        // without it the enable jumps.
        enableTarget[i] = target;
        if (! smooth)
            enable[i] = target;
    }

    // The same fresh start for the low-pass, which has only a frequency to jump and resets as a
    // whole.
    if (settings.on[3] && enable[3] <= 0.0)
    {
        log2Hz[3] = targetLog2Hz[3];
        updateSection (3);
        lowPass.reset();
    }
    enableTarget[3] = settings.on[3] ? 1.0 : 0.0;

    // Without smoothing every section, on or off, jumps to its targets and is redesigned, so no
    // glide remains.
    if (! smooth)
    {
        enable[3] = enableTarget[3];
        for (int i = 0; i < numSections; ++i)
        {
            jumpToTargets (i);
            updateSection (i);
        }
    }

    // Passes the current glided cutoff, not the target. A slope change crossfades only when
    // smoothing and the low-pass is audible; otherwise it takes the new design at once.
    lowPass.setCutoff (elementary::exp2 (log2Hz[3]), settings.lowPassSlope, smooth && enable[3] > 0.0);

    // Redesigning an audible low-pass above may have started a slope
    // crossfade; without smoothing every ramp sits at its target.
    if (! smooth)
        lowPass.crossfade = 1.0;
}

// Brings every ramp and glide to its target and clears all filter state, so the equaliser sits
// steady; sections 0 to 2 clear their states here and the low-pass through reset().
void KeyEqualiser::reset()
{
    for (int i = 0; i < numSections; ++i)
    {
        enable[i] = enableTarget[i];
        jumpToTargets (i);
        updateSection (i);
        if (i < numSections - 1)
            clearStates (i);
    }
    lowPass.reset();
    // Restarts the glide's count, so the next glide comes after a full glideInterval of advance()
    // calls.
    glideCounter = 0;
}

void KeyEqualiser::updateSection (int i)
{
    // Back from glide units to Hz for the designs.
    const double hz = elementary::exp2 (log2Hz[i]);
    switch (i)
    {
        case 0: lowShelf = BiquadCoefficients::makeShelf (false, hz, gainDb[0], sampleRate); break;
        case 1: bell = makeBell (hz, gainDb[1], elementary::exp (logQ), sampleRate); break;
        case 2: highShelf = BiquadCoefficients::makeShelf (true, hz, gainDb[2], sampleRate); break;
        // Redesigning the low-pass crossfades only while it is audible.
        default: lowPass.setCutoff (hz, settings.lowPassSlope, enable[3] > 0.0); break;
    }
    // The lane copies that processPair and the cascade read are rebuilt with every redesign of
    // sections 0 to 2.
    if (i < numSections - 1)
        sectionLanes[i] = BiquadPairCoefficients::of (shelfOrBell (i));
}

// Called once every glideInterval samples by advance(), so each step of glideCoefficient covers
// that many samples.
void KeyEqualiser::glide()
{
    for (int i = 0; i < numSections; ++i)
    {
        // A section that is off and staying off does not glide; its values stay put until
        // jumpToTargets sets them when it is switched on.
        if (enable[i] <= 0.0 && enableTarget[i] <= 0.0)
            continue;

        bool moved = glideTowards (log2Hz[i], targetLog2Hz[i], glideCoefficient, frequencySnap);
        if (i < numSections - 1)
            moved = glideTowards (gainDb[i], settings.gainDb[i], glideCoefficient, gainSnap) || moved;
        if (i == 1)
            moved = glideTowards (logQ, targetLogQ, glideCoefficient, qSnap) || moved;
        // Redesigns at most once per section per glide, and only when some value moved.
        if (moved)
            updateSection (i);
    }
}

void KeyEqualiser::advance() noexcept
{
    // Enables ramp linearly, one enableStep per sample.
    for (int i = 0; i < numSections; ++i)
        rampTowards (enable[i], enableTarget[i], enableStep);
    lowPass.advanceCrossfade();
    // With glideInterval 16, the glide runs on every 16th call, counting from a reset of the
    // counter.
    if (++glideCounter == glideInterval)
    {
        glideCounter = 0;
        glide();
    }
}

bool KeyEqualiser::isSteady() const noexcept
{
    // A low-pass slope crossfade still running means the output is changing.
    if (lowPass.crossfade < 1.0)
        return false;
    for (int i = 0; i < numSections; ++i)
        if (enable[i] != enableTarget[i] || (enable[i] > 0.0 && ! glideIsOver (i)))
            return false;
    return true;
}

bool KeyEqualiser::restsInSilence (int numChannels) const noexcept
{
    if (! isSteady())
        return false;
    for (int i = 0; i < numSections; ++i)
    {
        // Sections that are off take no part in the output, so their state does not matter.
        if (enable[i] <= 0.0)
            continue;
        // The low-pass is the last section, so its answer ends the check.
        if (i == numSections - 1)
            return lowPass.restsInSilence (numChannels);
        for (int c = 0; c < numChannels; ++c)
            if (! restsOnZero (shelfOrBell (i), states[i].channel (c)))
                return false;
    }
    return true;
}

bool KeyEqualiser::glideIsOver (int i) const noexcept
{
    // Exact equality, reachable because glideTowards snaps; the low-pass has no gain and only the
    // bell has a Q.
    return log2Hz[i] == targetLog2Hz[i] && (i == numSections - 1 || gainDb[i] == settings.gainDb[i])
           && (i != 1 || logQ == targetLogQ);
}

void KeyEqualiser::flushBelowRest (int numChannels) noexcept
{
    // Only running sections are flushed; the others are cleared or reset before they run again.
    for (int i = 0; i < numSections - 1; ++i)
        if (enable[i] > 0.0)
            for (int c = 0; c < numChannels; ++c)
                states[i].flushBelowRest (c);
    if (enable[numSections - 1] > 0.0)
        lowPass.flushBelowRest (numChannels);
}

void KeyEqualiser::advanceThroughSilence (int numSamples) noexcept
{
    // Only the count moves: this is called when the equaliser is steady, so a glide would change
    // nothing. For example, a count of 10 and 40 samples give 50 % 16 = 2.
    glideCounter = (glideCounter + numSamples) % glideInterval;
}

ChannelPair KeyEqualiser::processPair (ChannelPair g) noexcept
{
    // Sections run in order, each on the previous one's output.
    for (int i = 0; i < numSections - 1; ++i)
    {
        if (enable[i] <= 0.0)
            continue;
        const ChannelPair h = processBiquadPair (sectionLanes[i], states[i], g);
        // A partly enabled section mixes linearly between its input and output; enable 0.25 gives
        // g + 0.25·(h − g). At 1 it takes h exactly, the same bits the steady cascade gives.
        g = enable[i] >= 1.0 ? h : g + (h - g) * enable[i];
    }
    if (enable[3] > 0.0)
    {
        const ChannelPair h = lowPass.processPair (g);
        g = enable[3] >= 1.0 ? h : g + (h - g) * enable[3];
    }
    return g;
}

void KeyEqualiser::addSteadySections (BiquadPairCascade& cascade) noexcept
{
    // Adds the same sections, in the same order, that processPair runs once every enable sits at 0
    // or 1.
    for (int i = 0; i < numSections - 1; ++i)
        if (enable[i] > 0.0)
            cascade.add (sectionLanes[i], states[i]);
    if (enable[3] > 0.0)
        lowPass.addSteadySections (cascade);
}

double KeyEqualiser::magnitudeAt (double hz) const
{
    // The sections are in series, so their magnitudes multiply.
    double m = 1.0;
    for (int i = 0; i < numSections - 1; ++i)
        if (enableTarget[i] > 0.0)
            m *= shelfOrBell (i).magnitudeAt (hz, sampleRate);
    if (enableTarget[numSections - 1] > 0.0)
        m *= lowPass.magnitudeAt (hz);
    return m;
}
