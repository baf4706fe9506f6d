#pragma once

// The deterministic noise that the tests, the benchmarks and the tools share:
// a 32-bit linear congruential generator, so a seed gives the same sequence on
// every machine and in every build. Each reading takes one step.
//
// unit() and bipolar() are built from the top 24 bits of the state, so they
// are exact multiples of 2^-24 and 2^-23: the float and the same value
// widened to double are one number.

#include <cstdint>

class Noise
{
public:
    explicit Noise (std::uint32_t seed) noexcept : state (seed) {}

    // The next state, all 32 bits.
    std::uint32_t next() noexcept
    {
        state = state * 1664525u + 1013904223u;
        return state;
    }

    // Uniform in [0, 1).
    float unit() noexcept { return (float) (next() >> 8) / 16777216.0f; }

    // Uniform in [-1, 1).
    float bipolar() noexcept { return 2.0f * unit() - 1.0f; }

    // 0 to n - 1, from the whole state.
    int below (int n) noexcept { return (int) (next() % (std::uint32_t) n); }

private:
    std::uint32_t state;
};
