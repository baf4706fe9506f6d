// The key filter's curve, recomputed only when the key settings or the rate change.

#include "editor/KeyCurve.h"

#include "editor/GraphScale.h"
#include "engine/KeyFilterChain.h"
#include "processor/VantorProcessor.h"

#include <cmath>

double KeyCurve::pointFrequency (int point)
{
    // 20 Hz times 1000^(l/200): point 0 is 20 Hz, point 100 is about 632 Hz and point 200 is 20
    // kHz.
    return GraphScale::lowestHz * std::pow (1000.0, point / (double) (numPoints - 1));
}

KeyFilterSettings KeyCurve::settingsFrom (const VantorProcessor& processor)
{
    auto s = processor.keyFilterSettings();
    // Fixing both external-key fields means changes to them compare equal in update and never
    // force a recompute.
    s.externalKey = false;
    s.externalKeyDb = 0.0;
    return s;
}

bool KeyCurve::update (const KeyFilterSettings& settings, double sampleRate)
{
    // Exact equality is used. shownSampleRate starts at 0, so the first call with a real rate
    // recomputes.
    if (settings == shownSettings && sampleRate == shownSampleRate)
        return false;

    shownSettings = settings;
    shownSampleRate = sampleRate;

    KeyFilterChain chain;
    chain.prepare (sampleRate, 64);
    // Set without smoothing, per the class comment, so magnitudeAt reflects the new settings at
    // once rather than a ramp towards them.
    chain.setSettings (settings, false);

    for (int l = 0; l < numPoints; ++l)
        pointLevels[(size_t) l] = GraphScale::curveLevel (chain.magnitudeAt (pointFrequency (l)));
    return true;
}
