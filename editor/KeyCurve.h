#pragma once

#include "engine/KeyFilterSettings.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>

class VantorProcessor;

// The key filter's response curve as the graph draws it: 201 points spaced
// logarithmically from 20 Hz to 20 kHz, each a level of -1..1 (+-24 dB). The
// curve is computed from a KeyFilterChain of its own, set without smoothing,
// and only again when the settings or the sample rate change, so the paints
// of the spectrum view in between cost nothing here.
class KeyCurve
{
public:
    static constexpr int numPoints = 201;

    // The frequency of point l (0..200).
    static double pointFrequency (int point);

    // The settings the curve shows, from the real values of the key
    // parameters; the external key is no part of the curve.
    static KeyFilterSettings settingsFrom (const VantorProcessor& processor);

    // Brings the levels up to date; true when they had to be recomputed.
    bool update (const KeyFilterSettings& settings, double sampleRate);

    const std::array<float, numPoints>& levels() const { return pointLevels; }

private:
    std::array<float, numPoints> pointLevels {};
    KeyFilterSettings shownSettings;
    double shownSampleRate = 0.0;
};
