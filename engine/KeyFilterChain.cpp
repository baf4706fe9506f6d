// The key filter chain: its ramps and the emphasis glide, the external-key
// crossfade, the sections in order over a block, and the magnitude the
// editor's curve is drawn from.

#include "engine/KeyFilterChain.h"

#include "engine/ElementaryFunctions.h"
#include "engine/SampleMath.h"

#include <algorithm>
#include <cmath>

namespace
{
// Cutoff the high-pass keeps while switched off, so it always has a valid design ready to fade in.
constexpr double highPassOffCutoff = 1000.0;
using samplemath::guarded;
using samplemath::rampTowards;
using samplemath::sampleLimit;

ChannelPair mixed (ChannelPair dry, ChannelPair wet, double amount)
{
    // Mixes linearly; an amount of 1 or more returns wet exactly, matching a section taken whole.
    return amount >= 1.0 ? wet : dry + (wet - dry) * amount;
}
} // namespace

KeyFilterChain::KeyFilterChain()
{
    highPass.isLowPass = false;
}

// Must run before processing: it sets the rates, steps and coefficients the ramps use, designs
// both slope banks and sizes the output buffers.
void KeyFilterChain::prepare (double fs, int maxBlockSize)
{
    sampleRate = fs;
    // The mix ramps take 50 ms; at 48 kHz that is 2400 samples, the default rampStep.
    rampStep = 1.0 / (0.05 * fs);

    // Enable ramps and slope crossfades take 20 ms, 960 samples at 48 kHz.
    const double slopeCrossfadeStep = 1.0 / (0.02 * fs);
    highPass.isLowPass = false;
    highPass.sampleRate = fs;
    highPass.crossfadeStep = slopeCrossfadeStep;
    highPass.designBank (0);
    highPass.designBank (1);

    equaliser.sampleRate = fs;
    equaliser.enableStep = slopeCrossfadeStep;
    // One glide step covers 16 samples of an exponential with a 10 ms time constant; at 48 kHz, 1
    // − e^(−16/480) ≈ 0.033.
    equaliser.glideCoefficient = 1.0 - elementary::exp (-16.0 / (0.01 * fs));
    equaliser.lowPass.isLowPass = true;
    equaliser.lowPass.sampleRate = fs;
    equaliser.lowPass.crossfadeStep = slopeCrossfadeStep;
    equaliser.lowPass.designBank (0);
    equaliser.lowPass.designBank (1);
    // Puts the equaliser's ramps and glides at their targets and clears its state with the new
    // rate.
    equaliser.reset();

    for (auto& b : buffers)
        b.assign ((size_t) std::max (64, maxBlockSize), 0.0f);

    reset();
}

void KeyFilterChain::setSettings (const KeyFilterSettings& s, bool smooth) noexcept
{
    // Read before the settings are replaced, to tell whether the high-pass is being switched on
    // now.
    const bool highPassWasOn = settings.highPassHz > 0.0;
    settings = s;
    const bool highPassOn = settings.highPassHz > 0.0;

    highPassMixTarget = highPassOn ? 1.0 : 0.0;
    if (! smooth)
        highPassMix = highPassMixTarget;
    // The high-pass starts from cleared state only when switched on while fully faded out; one
    // still fading out keeps its history.
    if (highPassOn && ! highPassWasOn && highPassMix <= 0.0)
        highPass.reset();

    // Cutoff limited to 20–2000 Hz while on.
    const double cutoff = highPassOn ? std::min (2000.0, std::max (20.0, settings.highPassHz)) : highPassOffCutoff;
    // A slope change crossfades only when smoothing and the high-pass is audible.
    highPass.setCutoff (cutoff, settings.highPassSlope, smooth && highPassMix > 0.0);

    equaliser.setSettings (s, smooth);

    // Emphasis limited to 0–12 dB; with smoothing, glideEmphasis moves towards it once per block.
    emphasisTargetDb = std::min (12.0, std::max (0.0, s.emphasisDb));
    if (! smooth)
    {
        emphasisGainDb = emphasisTargetDb;
        updateEmphasis();
    }

    externalMixTarget = settings.externalKey ? 1.0 : 0.0;
    if (! smooth)
        externalMix = externalMixTarget;
    // Level limited to ±40 dB, then to linear amplitude; −6 dB gives about 0.50.
    externalGain = elementary::exp10 (std::min (40.0, std::max (-40.0, settings.externalKeyDb)) / 20.0);

    // Goes by the raw emphasisDb; if nothing is on, the chain fades out and then stops working.
    const bool anyOn = highPassOn || settings.lowShelfOn || settings.bellOn || settings.highShelfOn
                    || settings.lowPassOn || settings.emphasisDb > 0.0 || settings.externalKey;
    chainMixTarget = anyOn ? 1.0 : 0.0;
    if (! smooth)
        chainMix = chainMixTarget;
}

// Mixes and the emphasis jump to their targets and all filter state clears.
void KeyFilterChain::reset()
{
    highPass.reset();
    equaliser.reset();
    emphasisStates = {};
    chainMix = chainMixTarget;
    externalMix = externalMixTarget;
    highPassMix = highPassMixTarget;
    emphasisGainDb = emphasisTargetDb;
    updateEmphasis();
}

void KeyFilterChain::updateEmphasis()
{
    // Both the coefficients and their lane copy must be rebuilt together, because processPair and
    // the cascade read the lane copy.
    emphasis = BiquadCoefficients::makeShelf (true, emphasisHz, emphasisGainDb, sampleRate);
    emphasisLanes = BiquadPairCoefficients::of (emphasis);
}

void KeyFilterChain::glideEmphasis (int numSamples)
{
    if (emphasisGainDb == emphasisTargetDb)
        return;
    // Once per block, a fraction n/(0.01·fs) of the way, at most all of it; at 48 kHz a 240-sample
    // block goes halfway and any block of 480 or more lands on the target.
    emphasisGainDb += std::min (1.0, numSamples / (0.01 * sampleRate)) * (emphasisTargetDb - emphasisGainDb);
    if (std::abs (emphasisTargetDb - emphasisGainDb) < 0.001)
        emphasisGainDb = emphasisTargetDb;
    updateEmphasis();
    // The emphasis is skipped at 0 dB or below, so its history is cleared to start fresh when it
    // returns.
    if (emphasisGainDb <= 0.0)
        emphasisStates = {};
}

// Whether a sample's advanceRamps would change nothing but the equaliser's
// glide count: every mix at its target, the slope crossfades and the glides over.
bool KeyFilterChain::rampsAreSteady() const noexcept
{
    return chainMix == chainMixTarget && externalMix == externalMixTarget && highPassMix == highPassMixTarget
           && highPass.crossfade >= 1.0 && equaliser.isSteady();
}

void KeyFilterChain::advanceRamps()
{
    // The mixes step linearly, one rampStep each per sample; the high-pass crossfade and the
    // equaliser follow.
    rampTowards (chainMix, chainMixTarget, rampStep);
    rampTowards (externalMix, externalMixTarget, rampStep);
    rampTowards (highPassMix, highPassMixTarget, rampStep);
    highPass.advanceCrossfade();
    equaliser.advance();
}

inline ChannelPair KeyFilterChain::towardsKey (ChannelPair x, const float* const (&key)[2], int i) const noexcept
{
    ChannelPair scaled {};
    for (int c = 0; c < 2; ++c)
    {
        // A null key channel counts as silence.
        const double k = key[c] != nullptr ? (double) key[c][i] : 0.0;
        // A key sample whose magnitude reaches sampleLimit is taken as 0; the rest are scaled by
        // the external level.
        scaled[c] = std::abs (k) < sampleLimit ? k * externalGain : 0.0;
    }
    // Crossfades from the input towards the scaled key by externalMix.
    return x + (scaled - x) * externalMix;
}

ChannelPair KeyFilterChain::processPair (ChannelPair x, const float* const (&key)[2], int i) noexcept
{
    ChannelPair g = x;
    // The order is key crossfade, high-pass, equaliser, emphasis; the steady path keeps this
    // order.
    if (externalMix > 0.0)
        g = towardsKey (x, key, i);
    if (highPassMix > 0.0)
        g = mixed (g, highPass.processPair (g), highPassMix);
    g = equaliser.processPair (g);
    if (emphasisGainDb > 0.0)
        g = processBiquadPair (emphasisLanes, emphasisStates, g);
    return g;
}

inline ChannelPair KeyFilterChain::inputPair (const float* const* inputs, bool stereo, int i) noexcept
{
    // With one channel the second lane stays at 0.
    return ChannelPair { guarded (inputs[0][i]), stereo ? guarded (inputs[1][i]) : 0.0f };
}

// The chain's mix of the filtered sample g into the input x, as floats.
inline void KeyFilterChain::writeOutput (ChannelPair x, ChannelPair g, bool stereo, int i) noexcept
{
    // The whole chain is mixed into the input by chainMix, so a chain fading out returns to the
    // dry signal.
    const ChannelPair y = x + (g - x) * chainMix;
    buffers[0][(size_t) i] = (float) y[0];
    if (stereo)
        buffers[1][(size_t) i] = (float) y[1];
}

float* const* KeyFilterChain::process (const float* const* inputs, const float* const* keys, int numChannels,
                                      int n) noexcept
{
    // Inactive: the buffers are not touched and the caller gets null.
    if (! isActive())
        return nullptr;

    // The emphasis glide runs before the path is chosen, so its design stays fixed for the whole
    // block.
    glideEmphasis (n);

    const bool stereo = numChannels > 1;
    // A mono block reads no second key channel.
    const float* const key[2] { keys != nullptr ? keys[0] : nullptr, keys != nullptr && stereo ? keys[1] : nullptr };
    if (rampsAreSteady())
        processSteady (inputs, key, stereo, n);
    else
        processRamping (inputs, key, stereo, n);

    outputs[0] = buffers[0].data();
    // With one channel both pointers point to the first buffer.
    outputs[1] = stereo ? buffers[1].data() : buffers[0].data();
    return outputs;
}

void KeyFilterChain::processRamping (const float* const* inputs, const float* const (&key)[2], bool stereo,
                                     int n) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        // The ramps advance before each sample is filtered, so the first sample of a block already
        // takes one step.
        advanceRamps();
        const ChannelPair x = inputPair (inputs, stereo, i);
        writeOutput (x, processPair (x, key, i), stereo, i);
    }
}

// Every mix stands at its target, so the high-pass and each equaliser
// section is either skipped or taken whole, and its samples move only the
// glide's count. The emphasis keeps its design for the block. The sections
// that run form one cascade (behind the 6 dB high-pass, which is none), run
// over a chunk of samples at a time; every sample takes processPair's
// operations in their order, so the bits are the sample-by-sample ones.
void KeyFilterChain::processSteady (const float* const* inputs, const float* const (&key)[2], bool stereo,
                                    int n) noexcept
{
    // Steady, so a sample changes only the glide's count; the count moves for the whole block at
    // once.
    equaliser.advanceThroughSilence (n);
    BiquadPairCascade cascade;
    // When addSteadySections returns false, the high-pass does not join the cascade and runs on
    // its own over each chunk, ahead of the cascade.
    const bool firstOrderHighPass = highPassMix > 0.0 && ! highPass.addSteadySections (cascade);
    equaliser.addSteadySections (cascade);
    if (emphasisGainDb > 0.0)
        cascade.add (emphasisLanes, emphasisStates);

    // Stack buffers of one chunk; n = 70 runs as chunks of 32, 32 and 6.
    ChannelPair x[steadyChunk], g[steadyChunk];
    for (int start = 0; start < n; start += steadyChunk)
    {
        const int count = std::min (steadyChunk, n - start);
        for (int i = 0; i < count; ++i)
        {
            x[i] = inputPair (inputs, stereo, start + i);
            // The key crossfade runs per sample before the filters, as in processPair.
            g[i] = externalMix > 0.0 ? towardsKey (x[i], key, start + i) : x[i];
        }
        if (firstOrderHighPass)
            highPass.processFirstOrderRun (g, count);
        cascade.process (g, count);
        for (int i = 0; i < count; ++i)
            writeOutput (x[i], g[i], stereo, start + i);
    }
}

// The ramps sit at their targets, so the output is x + (g - x) * chainMix of
// a +0 input and a zero g: +0.
bool KeyFilterChain::restsInSilence (int numChannels) const noexcept
{
    // An inactive chain passes nothing and returns null, so it counts as resting.
    if (! isActive())
        return true;
    // An emphasis glide still pending would redesign at the next block, so it counts as change.
    if (! rampsAreSteady() || emphasisGainDb != emphasisTargetDb || ! equaliser.restsInSilence (numChannels))
        return false;
    if (highPassMix > 0.0 && ! highPass.restsInSilence (numChannels))
        return false;
    if (emphasisGainDb > 0.0)
        for (int c = 0; c < numChannels; ++c)
            if (! restsOnZero (emphasis, emphasisStates.channel (c)))
                return false;
    return true;
}

void KeyFilterChain::flushBelowRest (int numChannels) noexcept
{
    if (! isActive())
        return;
    // Flushes only the sections that run, in the same way as the equaliser.
    if (highPassMix > 0.0)
        highPass.flushBelowRest (numChannels);
    equaliser.flushBelowRest (numChannels);
    if (emphasisGainDb > 0.0)
        for (int c = 0; c < numChannels; ++c)
            emphasisStates.flushBelowRest (c);
}

void KeyFilterChain::advanceThroughSilence (int numSamples) noexcept
{
    // Only the equaliser keeps a count that silence moves on.
    if (isActive())
        equaliser.advanceThroughSilence (numSamples);
}

double KeyFilterChain::magnitudeAt (double hz) const
{
    double m = equaliser.magnitudeAt (hz);
    // Goes by the target settings, not highPassMix, so the curve shows a high-pass fading in.
    if (settings.highPassHz > 0.0)
        m *= highPass.magnitudeAt (hz);
    if (emphasisTargetDb > 0.0)
        m *= BiquadCoefficients::makeShelf (true, emphasisHz, emphasisTargetDb, sampleRate).magnitudeAt (hz, sampleRate);
    return m;
}
