#pragma once

#include "engine/BiquadCoefficients.h"
#include "engine/Silence.h"

#include <cmath>
#include <cstring>

// The two states of one biquad section for one channel, run in transposed
// direct form II.
struct BiquadState
{
    double s1 = 0.0;
    double s2 = 0.0;

    // The rest threshold's flush of the section (engine/Silence.h): both
    // states, once both are below it.
    void flushBelowRest() noexcept
    {
        if (std::fabs (s1) < silence::restThreshold && std::fabs (s2) < silence::restThreshold)
        {
            silence::flushBelowRest (s1);
            silence::flushBelowRest (s2);
        }
    }
};

inline double processBiquad (const BiquadCoefficients& c, BiquadState& s, double x) noexcept
{
    const double y = c.b0 * x + s.s1;
    s.s1 = c.b1 * x - c.a1 * y + s.s2;
    s.s2 = c.b2 * x - c.a2 * y;
    return y;
}

// Whether a zero in gives +0 out and leaves the state as it is, bit for bit:
// the section is at rest in silence.
inline bool restsOnZero (const BiquadCoefficients& c, const BiquadState& s) noexcept
{
    BiquadState next = s;
    const double y = processBiquad (c, next, 0.0);
    return silence::isPositiveZero (y) && std::memcmp (&next, &s, sizeof s) == 0;
}

// A biquad section with its own state: a unit section until designed.
struct Biquad
{
    BiquadCoefficients coefficients;
    BiquadState state;

    double process (double x) noexcept { return processBiquad (coefficients, state, x); }
    void clear() noexcept { state = {}; }
};

// The two stages of the BS.1770 K-weighting, designed for any sample rate from
// their analogue prototypes: the head-related high shelf, then the RLB
// high-pass.
BiquadCoefficients makeKWeightingShelf (double sampleRate);
BiquadCoefficients makeKWeightingHighPass (double sampleRate);
