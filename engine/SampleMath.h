#pragma once

// Sample maths that the engine's stages share: pi, the guard each stage puts
// on the samples it takes in, the two ways a value moves towards its target
// (a linear ramp, which lands on it, and a one-pole step, which approaches it)
// and a gain read as gain reduction in dB.

#include "engine/ElementaryFunctions.h"

#include <algorithm>
#include <cmath>

namespace samplemath
{
constexpr double pi = 3.14159265358979323846;
constexpr double twoPi = 2.0 * pi;

// Input samples that are not finite or of magnitude 10000 or more count as
// silence.
constexpr float sampleLimit = 10000.0f;

inline float guarded (float x) noexcept
{
    return std::fabs (x) < sampleLimit ? x : 0.0f;
}

inline double guarded (double x) noexcept
{
    return std::fabs (x) < static_cast<double> (sampleLimit) ? x : 0.0;
}

// A linear step of at most `step` towards the target, landing on it exactly;
// a value at its target stays as it is.
template <typename Value>
inline void rampTowards (Value& value, Value target, Value step) noexcept
{
    if (value < target)
        value = std::min (target, value + step);
    else if (value > target)
        value = std::max (target, value - step);
}

// One step of a one-pole smoother: the state moves the fraction `coefficient`
// of its distance to the target (for a scalar or a batch of lanes).
template <typename State>
inline void onePoleStep (State& state, State target, double coefficient) noexcept
{
    state += (target - state) * coefficient;
}

// The gain reduction a gain stands for, in dB (0 for unity, positive below);
// gains of 1e-9 or less read as 180 dB.
inline float reductionDb (double gain) noexcept
{
    return static_cast<float> (-20.0 * elementary::log10 (std::max (gain, 1.0e-9)));
}
} // namespace samplemath
