#pragma once

#include "engine/Biquad.h"
#include "engine/HushelSettings.h"
#include "engine/Silence.h"

// The Hushel section's signal path: a zero-latency tone stage in the manner of
// a console equaliser. Each compressor instance runs one at the end of its
// path, before the mid/side decode (engine/CompressorEngineInstance.cpp), so
// that Level Match and the meters take what the section gives.
// Five biquad sections in series, the same on both channels: a 12 dB per
// octave Butterworth high-pass, a low shelf, a peaking bell, a high shelf and a
// 12 dB per octave Butterworth low-pass. A section that is off, set flat, or
// whose corner lies at or above 0.45 of the sample rate is left out.
//
// Nothing switches at once. A section whose design changes (frequency, gain,
// Q, or a switch that takes it in or out) is crossfaded from its old filter to
// the new one over 10 ms; a change that arrives during a crossfade starts the
// next one when it ends. The whole section fades in and out over 10 ms, and a
// polarity change ramps through zero over 10 ms. While the section is out, or
// in with every section left out and the polarity normal, a block passes
// untouched, bit for bit, at the cost of one branch.
//
// Samples that are not finite or of magnitude 10000 or more enter the filters
// as silence, so their state stays finite whatever arrives.
//
// reset() empties the filters and jumps every ramp and crossfade to its target.
//
// A silent block (engine/Silence.h) takes the rest threshold's flush; once
// the stage rests (in, no ramp or crossfade moving, the polarity normal and
// every running filter giving +0 for zeros and staying as it is) it passes
// such a block untouched as well; restsOnSilence() says beforehand whether it
// would.
class HushelStage
{
public:
    enum Section { highPass, lowShelf, bell, highShelf, lowPass, numSections };

    // Designs every section anew for the rate and resets.
    void prepare (double sampleRate, int numChannels);
    void reset();
    void setSettings (const HushelSettings& newSettings) noexcept;

    // Processes one block in place: channels[0] and channels[numChannels - 1]
    // (the same pointer twice for mono).
    void process (float* const* channels, int numSamples) noexcept;

    // Whether a silent block would pass untouched, its flush taken.
    bool restsOnSilence() const noexcept;

private:
    // The silence tests process blocks in full through this probe
    // (tests/engine/HushelStageProbe.h).
    friend class HushelStageProbe;

    static constexpr int chunkSize = 128;

    // One section's filter design; a frequency of 0 is the unit section.
    struct Design
    {
        double hz = 0.0;
        double gainDb = 0.0;
        double q = 0.0;

        bool isUnit() const { return hz == 0.0; }
        bool operator== (const Design& o) const { return hz == o.hz && gainDb == o.gainDb && q == o.q; }
        bool operator!= (const Design& o) const { return ! (*this == o); }
    };

    struct Filter
    {
        Design design;
        BiquadCoefficients coefficients;
        BiquadState state[2];
    };

    // A section's running filter, the filter it is crossfading to, and the
    // design its settings ask for.
    struct Path
    {
        Filter current, next;
        Design target;
        double fade = 0.0;
        bool fading = false;
    };

    Design designFor (int section) const;
    Design bandDesign (double hz, double gainDb, double q) const;
    bool isUsableCorner (double hz) const;
    BiquadCoefficients coefficientsFor (int section, const Design& design) const;
    void retarget();
    void snapFilters();
    void updateTransparency();
    void beginCrossfades();
    void runPath (Path& path, int n, int count);
    int runCrossfade (Path& path, int n, int count);
    void runFilter (Filter& filter, int from, int to, int count);
    void writeOutput (float* const* channels, int offset, int n, int count);
    int channelCount (const float* const* channels) const noexcept;
    void processBlock (float* const* channels, int numSamples, bool maySkipSilence) noexcept;
    void processFilters (float* const* channels, int numSamples, int count) noexcept;
    bool takesRestFlush (const float* const* channels, int n, int count) noexcept;
    void flushBelowRest (int count) noexcept;
    bool restsInSilence (int count) const noexcept;

    HushelSettings settings;
    Path paths[numSections];
    double sampleRate = 48000.0;
    int numChannels = 2;
    double fadeStep = 1.0 / 480.0;
    double engageStep = 1.0 / 480.0;
    double polarityStep = 2.0 / 480.0;
    double engage = 0.0;   // 0 out, 1 in
    double polarity = 1.0; // +1 normal, -1 inverted
    bool transparent = true;
    double work[2][chunkSize] {};
};
