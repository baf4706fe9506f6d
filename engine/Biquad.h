#pragma once

#include "engine/BiquadCoefficients.h"
#include "engine/LaneVectors.h"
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

// One sample of each of two channels, lane c for channel c.
using ChannelPair = lanevectors::Doubles<2>;

// The states of one biquad section for two channels, lane c for channel c,
// so that a sample of both channels loads and stores them as pairs.
struct BiquadStatePair
{
    ChannelPair s1 {};
    ChannelPair s2 {};

    BiquadState channel (int c) const noexcept { return { s1[c], s2[c] }; }

    // BiquadState's flush of channel c's states.
    void flushBelowRest (int c) noexcept
    {
        BiquadState s = channel (c);
        s.flushBelowRest();
        s1[c] = s.s1;
        s2[c] = s.s2;
    }
};

// A section's coefficients with each one in both lanes, kept beside the
// scalar design so that a sample of both channels takes them as operands
// without broadcasting them first. A unit section until set.
struct BiquadPairCoefficients
{
    ChannelPair b0 { 1.0, 1.0 };
    ChannelPair b1 {};
    ChannelPair b2 {};
    ChannelPair a1 {};
    ChannelPair a2 {};

    static BiquadPairCoefficients of (const BiquadCoefficients& c) noexcept
    {
        return { ChannelPair { c.b0, c.b0 }, ChannelPair { c.b1, c.b1 }, ChannelPair { c.b2, c.b2 },
                 ChannelPair { c.a1, c.a1 }, ChannelPair { c.a2, c.a2 } };
    }
};

// processBiquad of two channels at once, lane c on channel c's states: each
// lane does the scalar operations in their order with the scalar design's
// coefficients, so it gives the scalar section's bits.
inline ChannelPair processBiquadPair (const BiquadPairCoefficients& c, BiquadStatePair& s, ChannelPair x) noexcept
{
    const ChannelPair y = c.b0 * x + s.s1;
    const ChannelPair next1 = c.b1 * x - c.a1 * y + s.s2;
    s.s2 = c.b2 * x - c.a2 * y;
    s.s1 = next1;
    return y;
}

// Biquad sections of both channels that run one after the other, each on
// its own states: a steady key filter's sections in their order.
struct BiquadPairCascade
{
    static constexpr int maxSections = 8;
    // sections run side by side in one pass over the samples
    static constexpr int groupSize = 4;

    const BiquadPairCoefficients* coefficients[maxSections] {};
    BiquadStatePair* states[maxSections] {};
    int size = 0;

    void add (const BiquadPairCoefficients& c, BiquadStatePair& s) noexcept
    {
        const auto at = static_cast<unsigned> (size++);
        coefficients[at] = &c;
        states[at] = &s;
    }

    // Every section over count samples in place, in groups of up to four:
    // a group takes each sample through its sections with their states and
    // coefficients held in locals, so that they stay in registers from
    // sample to sample. Each section takes processBiquadPair's operations on
    // each sample in their order, so the bits are those of the sections one
    // sample at a time.
    void process (ChannelPair* samples, int count) const noexcept
    {
        for (int first = 0; first < size; first += groupSize)
        {
            switch (size - first)
            {
                case 1: processGroup<1> (first, samples, count); break;
                case 2: processGroup<2> (first, samples, count); break;
                case 3: processGroup<3> (first, samples, count); break;
                default: processGroup<groupSize> (first, samples, count); break;
            }
        }
    }

private:
    template <int sections>
    void processGroup (int first, ChannelPair* samples, int count) const noexcept
    {
        BiquadPairCoefficients c[static_cast<unsigned> (sections)];
        BiquadStatePair s[static_cast<unsigned> (sections)];
#pragma GCC unroll 4
        for (int k = 0; k < sections; ++k)
        {
            c[k] = *coefficients[first + k];
            s[k] = *states[first + k];
        }
        for (int i = 0; i < count; ++i)
        {
            ChannelPair g = samples[i];
#pragma GCC unroll 4
            for (int k = 0; k < sections; ++k)
                g = processBiquadPair (c[k], s[k], g);
            samples[i] = g;
        }
#pragma GCC unroll 4
        for (int k = 0; k < sections; ++k)
            *states[first + k] = s[k];
    }
};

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
