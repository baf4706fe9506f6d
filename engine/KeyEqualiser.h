#pragma once

#include "engine/Biquad.h"
#include "engine/BiquadCoefficients.h"
#include "engine/KeyFilterSettings.h"
#include "engine/PassFilter.h"

// The key filter's equaliser: low shelf, bell, high shelf and low-pass, in
// that order (sections 0 to 3). Each section fades in and out with its own
// enable ramp, and frequencies, gains and the bell's Q glide exponentially
// towards their targets, redesigning at most once every 16 samples. Members
// are public for the key filter chain that owns it, which sets the rate, the
// enable step and the glide coefficient when it prepares; the editor's curve
// comes from magnitudeAt().
class KeyEqualiser
{
public:
    static constexpr int numSections = 4;
    static constexpr int glideInterval = 16;

    // The equaliser's share of KeyFilterSettings, indexed by section.
    struct Settings
    {
        bool on[numSections] {};
        double hz[numSections] { 100.0, 1000.0, 5000.0, 10000.0 };
        double gainDb[numSections - 1] {};
        double bellQ = 1.0;
        int lowPassSlope = 12;
    };

    KeyEqualiser();

    void setSettings (const KeyFilterSettings& s, bool smooth) noexcept;
    void reset();

    // One sample of the ramps: enables, low-pass slope crossfade and, every
    // 16 samples, the glide.
    void advance() noexcept;

    // Runs a sample of both channels (lane c for channel c) through every
    // section whose enable is above 0, each mixed in by its enable.
    ChannelPair processPair (ChannelPair x) noexcept;

    // For a steady equaliser (isSteady): each enable sits at its target, 0
    // or 1, so a section is either skipped or taken whole, and processPair
    // is the sections that are on, in their order, which this adds to a
    // cascade.
    void addSteadySections (BiquadPairCascade& cascade) noexcept;

    void updateSection (int section);

    // Whether advance() would change nothing but the glide's count: every
    // enable at its target, no slope crossfade, every running section's
    // glide over.
    bool isSteady() const noexcept;

    // Silence (engine/Silence.h): whether a zero in on each of numChannels
    // channels leaves every enable, glide, crossfade and running section as
    // it is with +0 out; the rest threshold's flush of the running sections;
    // and what numSamples zeros do then (the glide's count moves on), which
    // is also all that numSamples samples of a steady equaliser's advance() do.
    bool restsInSilence (int numChannels) const noexcept;
    void flushBelowRest (int numChannels) noexcept;
    void advanceThroughSilence (int numSamples) noexcept;

    // The magnitude at hz of every section whose enable target is above 0,
    // with their current designs, at the equaliser's own sample rate.
    double magnitudeAt (double hz) const;
    void glide();

    Settings settings;
    double sampleRate = 48000.0;
    double enableStep = 1.0 / 960.0;
    double glideCoefficient = 0.03;
    double enable[numSections] {};
    double enableTarget[numSections] {};
    double log2Hz[numSections] {};
    double gainDb[numSections - 1] {};
    double logQ = 0.0;
    int glideCounter = 0;
    BiquadCoefficients lowShelf, bell, highShelf;
    BiquadPairCoefficients sectionLanes[numSections - 1]; // shelfOrBell's, for processPair
    BiquadStatePair states[numSections - 1];
    PassFilter lowPass;

private:
    void takeTargets (const KeyFilterSettings& s);
    void jumpToTargets (int section);
    void clearStates (int section);
    const BiquadCoefficients& shelfOrBell (int section) const noexcept
    {
        return section == 0 ? lowShelf : (section == 1 ? bell : highShelf);
    }
    bool glideIsOver (int section) const noexcept;

    // Targets in the units the glide works in, kept with the settings.
    double targetLog2Hz[numSections] {};
    double targetLogQ = 0.0;
};
