#pragma once

// SIMD lanes for the gain cell, through xsimd at the instruction set the build
// targets (SSE2 on baseline x86-64). Every lane performs exactly the operations
// of the scalar code, in the scalar order, so a lane's result is bit-identical
// to the scalar result; only independent values share a vector.

#include <sleef.h>
#include <xsimd/xsimd.hpp>

#include <cmath>
#include <cstdint>

namespace celllanes
{
// One lane per cell channel.
using Doubles = xsimd::make_sized_batch_t<double, 2>;
using DoubleMask = Doubles::batch_bool_type;
// Four single-precision values: the oversampled steps of a host sample, or
// the four half-band chains.
using Floats = xsimd::make_sized_batch_t<float, 4>;
using Ints = xsimd::make_sized_batch_t<std::int32_t, 4>;

inline double magnitude (double x) noexcept
{
    return std::fabs (x);
}

inline Doubles magnitude (Doubles x) noexcept
{
    return xsimd::abs (x);
}

// States that have decayed below 1e-30 become exactly zero.
inline void flushTiny (double& state) noexcept
{
    if (std::fabs (state) < 1e-30)
        state = 0.0;
}

inline void flushTiny (Doubles& state) noexcept
{
    state = xsimd::select (xsimd::abs (state) < Doubles (1e-30), Doubles (0.0), state);
}

// x where it is above zero, else 0 (NaN included), for code written once for
// a scalar and for lanes.
inline double positivePart (double x) noexcept
{
    return x > 0.0 ? x : 0.0;
}

inline Doubles positivePart (Doubles x) noexcept
{
    return xsimd::select (x > Doubles (0.0), x, Doubles (0.0));
}

// Elementary functions: libm for scalars, SLEEF's 1-ulp functions for lanes.
// SLEEF picks its widest variant for the machine at run time (as libm does for
// its scalar functions); at bare SSE2 its functions cost more than libm's.
inline double expm1 (double x) noexcept
{
    return std::expm1 (x);
}

inline Doubles expm1 (Doubles x) noexcept
{
    return Sleef_expm1d2_u10 (x);
}

inline double log1p (double x) noexcept
{
    return std::log1p (x);
}

inline Doubles log1p (Doubles x) noexcept
{
    return Sleef_log1pd2_u10 (x);
}

inline Doubles log10 (Doubles x) noexcept
{
    return Sleef_log10d2_u10 (x);
}

inline double lane (Doubles values, int index) noexcept
{
    alignas (16) double stored[Doubles::size];
    values.store_aligned (stored);
    return stored[index];
}

// cellmath::toFloat of two pairs of doubles: values clamped to the overflow
// threshold round to infinity as beyond it, and NaN passes through.
inline Floats narrow (Doubles first, Doubles second) noexcept
{
    constexpr double overflowThreshold = 0x1.ffffffp127; // FLT_MAX plus half an ulp
    const auto clamp = [] (Doubles value) {
        const Doubles clamped = xsimd::min (xsimd::max (value, Doubles (-overflowThreshold)), Doubles (overflowThreshold));
        return xsimd::select (value != value, value, clamped);
    };
    alignas (16) double wide[4];
    clamp (first).store_aligned (wide);
    clamp (second).store_aligned (wide + 2);
    alignas (16) float narrowed[4];
    for (int i = 0; i < 4; ++i)
        narrowed[i] = static_cast<float> (wide[i]);
    return Floats::load_aligned (narrowed);
}

// The four values widened back to double, as pairs.
inline void widen (Floats values, Doubles& first, Doubles& second) noexcept
{
    alignas (16) float narrowed[4];
    values.store_aligned (narrowed);
    alignas (16) double wide[4];
    for (int i = 0; i < 4; ++i)
        wide[i] = static_cast<double> (narrowed[i]);
    first = Doubles::load_aligned (wide);
    second = Doubles::load_aligned (wide + 2);
}

// fastPow on four single-precision bases at once (each already narrowed from
// double as fastPow narrows it); exponent is fastPow's exponent in float.
inline Floats fastPow (Floats a, float exponent) noexcept
{
    const Ints bits = xsimd::bitwise_cast<Ints> (a);
    // the shifts are arithmetic, on the wrapped difference, as in fastPow
    const Ints k = (bits - Ints (0x3F3504F3)) >> 23;
    const Floats m = xsimd::bitwise_cast<Floats> (bits - (k << 23));

    const Floats t = (m - Floats (1.0f)) / (m + Floats (1.0f));
    const Floats u = t * t;
    const Floats log2a = ((((u * Floats (0.3205989f) + Floats (0.41219857f)) * u + Floats (0.57707804f)) * u
                           + Floats (0.9617967f)) * u + Floats (2.88539f)) * t
                         + xsimd::to_float (k);

    const Floats product = log2a * Floats (exponent);
    Floats y = xsimd::select (product < Floats (-125.0f), Floats (-125.0f), product);
    y = xsimd::select (product > Floats (126.0f), Floats (126.0f), y);

    const Ints rounded = xsimd::nearbyint_as_int (y); // ties to even, as std::rint
    const Floats f = y - xsimd::to_float (rounded);
    const Floats p = (((((((f * Floats (1.5252734e-5f) + Floats (0.0001540353f)) * f + Floats (0.0013333558f)) * f
                          + Floats (0.009618129f)) * f + Floats (0.05550411f)) * f + Floats (0.2402265f)) * f
                       + Floats (0.6931472f)) * f + Floats (1.0f));
    const Floats result = xsimd::bitwise_cast<Floats> (xsimd::bitwise_cast<Ints> (p) + (rounded << 23));

    const Floats valid = xsimd::select (product != product, product, result);
    return xsimd::select (a >= Floats (1.1754944e-38f), valid, Floats (0.0f));
}

// fastPow of pairs of doubles, two pairs at a time (count even).
inline void fastPow (const Doubles* bases, double exponent, Doubles* results, int count) noexcept
{
    for (int i = 0; i < count; i += 2)
        widen (fastPow (narrow (bases[i], bases[i + 1]), static_cast<float> (exponent)), results[i], results[i + 1]);
}
} // namespace celllanes
