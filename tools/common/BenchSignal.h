#pragma once

// What the benchmarks and the case renders feed the plug-in: four seconds of
// programme-like stereo (two tones with a slow level swing and a little noise,
// so that the cells compress by varying amounts) and a key signal of its own,
// and the key filter settings with every section on. The tones come from
// sineOfTurns, so that the programme has the same bits on every system.

#include "engine/KeyFilterSettings.h"
#include "engine/SampleMath.h"
#include "tools/common/Noise.h"

#include <cmath>
#include <vector>

// sin (2 pi turns) from the four basic operations and floor only, each exact
// or correctly rounded wherever IEEE doubles are (in a build without FMA
// contraction), so unlike a C library's sin it gives the same bits on every
// system. Within 2e-15 of the true sine.
inline double sineOfTurns (double turns)
{
    double x = turns - std::floor (turns + 0.5); // [-0.5, 0.5) of a turn
    if (x > 0.25)
        x = 0.5 - x;
    else if (x < -0.25)
        x = -0.5 - x;
    const double a = samplemath::twoPi * x; // [-pi/2, pi/2]
    const double aa = a * a;
    double term = a, sum = a;
    for (int k = 1; k <= 12; ++k)
    {
        term *= -aa / static_cast<double> ((2 * k) * (2 * k + 1));
        sum += term;
    }
    return sum;
}

struct BenchProgramme
{
    std::vector<float> left, right, keyLeft, keyRight;

    explicit BenchProgramme (double rate)
    {
        const auto length = static_cast<size_t> (rate * 4.0);
        for (auto* v : { &left, &right, &keyLeft, &keyRight })
            v->resize (length);
        Noise noise (777u);
        for (size_t i = 0; i < length; ++i)
        {
            const double t = static_cast<double> (i) / rate;
            const double swing = 0.3 + 0.25 * sineOfTurns (0.7 * t);
            const double hiss = 0.02 * (noise.unit() - 0.5);
            left[i] = static_cast<float> (swing * sineOfTurns (220.0 * t) + hiss);
            right[i] = static_cast<float> (0.8 * swing * sineOfTurns (1310.0 * t) - hiss);
            keyLeft[i] = static_cast<float> (0.4 * sineOfTurns (90.0 * t) * (0.5 + 0.5 * sineOfTurns (2.0 * t)));
            keyRight[i] = static_cast<float> (0.3 * sineOfTurns (160.0 * t) + hiss);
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
