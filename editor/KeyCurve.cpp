#include "editor/KeyCurve.h"

#include "editor/GraphScale.h"
#include "engine/KeyFilterChain.h"

#include <cmath>

namespace
{
int slopeOf (float index)
{
    constexpr int slopes[3] { 6, 12, 24 };
    return slopes[juce::jlimit (0, 2, juce::roundToInt (index))];
}
} // namespace

double KeyCurve::pointFrequency (int point)
{
    return graphscale::lowestHz * std::pow (1000.0, point / (double) (numPoints - 1));
}

KeyFilterSettings KeyCurve::settingsFrom (juce::AudioProcessorValueTreeState& state)
{
    const auto value = [&state] (const char* id) { return state.getRawParameterValue (id)->load(); };
    const auto on = [&value] (const char* id) { return value (id) >= 0.5f; };

    KeyFilterSettings s;
    const float highPass = value ("scHz");
    s.highPassHz = highPass >= 20.0f ? highPass : 0.0;
    s.highPassSlope = slopeOf (value ("scSlope"));
    s.lowShelfOn = on ("lsOn");
    s.lowShelfHz = value ("lsHz");
    s.lowShelfDb = value ("lsDb");
    s.bellOn = on ("bellOn");
    s.bellHz = value ("bellHz");
    s.bellDb = value ("bellDb");
    s.bellQ = value ("bellQ");
    s.highShelfOn = on ("hsOn");
    s.highShelfHz = value ("hsHz");
    s.highShelfDb = value ("hsDb");
    s.lowPassOn = on ("lpOn");
    s.lowPassHz = value ("lpHz");
    s.lowPassSlope = slopeOf (value ("lpSlope"));
    s.emphasisDb = value ("emph");
    s.externalKey = false;
    s.externalKeyDb = 0.0;
    return s;
}

bool KeyCurve::update (const KeyFilterSettings& settings, double sampleRate)
{
    if (settings == shownSettings && sampleRate == shownSampleRate)
        return false;

    shownSettings = settings;
    shownSampleRate = sampleRate;

    KeyFilterChain chain;
    chain.prepare (sampleRate, 64);
    chain.setSettings (settings, false);

    for (int l = 0; l < numPoints; ++l)
        pointLevels[(size_t) l] = graphscale::curveLevel (chain.magnitudeAt (pointFrequency (l)));
    return true;
}
