#pragma once

#include "engine/Biquad.h"
#include "engine/BiquadCoefficients.h"
#include "engine/KeyEqualiser.h"
#include "engine/KeyFilterSettings.h"
#include "engine/PassFilter.h"

#include <vector>

// Shapes the detector signal: the main input, or a crossfade towards the
// external key at its own level, then a high-pass, the equaliser and the
// fixed 1500 Hz emphasis shelf. Every section fades, glides or crossfades so
// that moving a key control never clicks the detector; with nothing switched
// on the chain does no work and process() returns null.
class KeyFilterChain
{
public:
    static constexpr double emphasisHz = 1500.0;

    KeyFilterChain();

    void prepare (double sampleRate, int maxBlockSize);
    void setSettings (const KeyFilterSettings& s, bool smooth) noexcept;
    void reset();

    // Filters numSamples samples of one or two channels, both channels at
    // once in the lanes of a pair (one channel leaves the second lane on
    // zeros). keys may be null, as may either key channel: both count as
    // silence. Returns the two output channel pointers (the second equals the
    // first with one channel), or null while the chain is inactive.
    float* const* process (const float* const* inputs, const float* const* keys, int numChannels,
                           int numSamples) noexcept;

    void updateEmphasis();

    // Whether process does any work (it returns null otherwise), and whether
    // it reads the key samples.
    bool isActive() const noexcept { return chainMix > 0.0 || chainMixTarget > 0.0; }
    bool readsKey() const noexcept { return isActive() && (externalMix > 0.0 || externalMixTarget > 0.0); }

    // Silence (engine/Silence.h): whether zeros in (input and key) on
    // numChannels channels leave the chain as it is with +0 out; the rest
    // threshold's flush of the sections that run; and what numSamples zeros
    // do then.
    bool restsInSilence (int numChannels) const noexcept;
    void flushBelowRest (int numChannels) noexcept;
    void advanceThroughSilence (int numSamples) noexcept;

    // The magnitude at hz of the high-pass, the equaliser and the emphasis
    // shelf as their targets stand; the external-key crossfade and level and
    // the chain's enable mix are not part of it.
    double magnitudeAt (double hz) const;

    KeyFilterSettings settings;
    double sampleRate = 48000.0;
    double rampStep = 1.0 / 2400.0;
    double chainMix = 0.0, chainMixTarget = 0.0;
    double externalMix = 0.0, externalMixTarget = 0.0;
    double externalGain = 1.0;
    double highPassMix = 0.0, highPassMixTarget = 0.0;
    double emphasisGainDb = 0.0, emphasisTargetDb = 0.0;
    PassFilter highPass;
    KeyEqualiser equaliser;
    BiquadCoefficients emphasis;
    BiquadPairCoefficients emphasisLanes;
    BiquadStatePair emphasisStates;
    std::vector<float> buffers[2];
    float* outputs[2] {};

private:
    // Samples of a chunk of the steady path.
    static constexpr int steadyChunk = 32;

    void glideEmphasis (int numSamples);
    bool rampsAreSteady() const noexcept;
    void advanceRamps();
    // A block whose ramps move, sample by sample; and a steady block, section
    // by section over chunks of its samples.
    void processRamping (const float* const* inputs, const float* const (&key)[2], bool stereo, int n) noexcept;
    void processSteady (const float* const* inputs, const float* const (&key)[2], bool stereo, int n) noexcept;
    // One sample of both channels, lane c for channel c, key[c] its key (or null).
    ChannelPair processPair (ChannelPair x, const float* const (&key)[2], int index) noexcept;
    // The crossfade of x towards the external key's sample index at its level.
    ChannelPair towardsKey (ChannelPair x, const float* const (&key)[2], int index) const noexcept;
    static ChannelPair inputPair (const float* const* inputs, bool stereo, int index) noexcept;
    void writeOutput (ChannelPair x, ChannelPair g, bool stereo, int index) noexcept;
};
