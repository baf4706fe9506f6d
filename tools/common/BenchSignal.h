#pragma once

// What the benchmarks feed the engine: four seconds of programme-like stereo
// (two tones with a slow level swing and a little noise, so that the cells
// compress by varying amounts) and a key signal of its own, and the key
// filter settings with every section on.

#include "engine/KeyFilterSettings.h"
#include "engine/SampleMath.h"
#include "tools/common/Noise.h"

#include <cmath>
#include <vector>

struct BenchProgramme
{
    std::vector<float> left, right, keyLeft, keyRight;

    explicit BenchProgramme (double rate)
    {
        using samplemath::pi;
        const auto length = static_cast<size_t> (rate * 4.0);
        for (auto* v : { &left, &right, &keyLeft, &keyRight })
            v->resize (length);
        Noise noise (777u);
        for (size_t i = 0; i < length; ++i)
        {
            const double t = static_cast<double> (i) / rate;
            const double swing = 0.3 + 0.25 * std::sin (2.0 * pi * 0.7 * t);
            const double hiss = 0.02 * (noise.unit() - 0.5);
            left[i] = static_cast<float> (swing * std::sin (2.0 * pi * 220.0 * t) + hiss);
            right[i] = static_cast<float> (0.8 * swing * std::sin (2.0 * pi * 1310.0 * t) - hiss);
            keyLeft[i] = static_cast<float> (0.4 * std::sin (2.0 * pi * 90.0 * t) * (0.5 + 0.5 * std::sin (2.0 * pi * 2.0 * t)));
            keyRight[i] = static_cast<float> (0.3 * std::sin (2.0 * pi * 160.0 * t) + hiss);
        }
    }
};

// Every key filter section on, as the host sets them: real parameter values
// (the slope is the choice index, 2 = 24 dB per octave).
struct KeySectionValues
{
    double highPassHz = 80.0;
    int highPassSlopeIndex = 2;
    double lowShelfDb = -3.0;
    double bellHz = 2500.0;
    double bellDb = 4.0;
    double highShelfDb = 2.0;
    double lowPassHz = 12000.0;
    double emphasisDb = 3.0;
};

// The same sections as the processor hands them to the engine.
inline KeyFilterSettings allKeySections (bool externalKey)
{
    const KeySectionValues v;
    KeyFilterSettings k;
    k.highPassHz = v.highPassHz;
    k.highPassSlope = 24;
    k.lowShelfOn = true;
    k.lowShelfDb = v.lowShelfDb;
    k.bellOn = true;
    k.bellHz = v.bellHz;
    k.bellDb = v.bellDb;
    k.highShelfOn = true;
    k.highShelfDb = v.highShelfDb;
    k.lowPassOn = true;
    k.lowPassHz = v.lowPassHz;
    k.emphasisDb = v.emphasisDb;
    k.externalKey = externalKey;
    return k;
}
