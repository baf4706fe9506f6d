#pragma once

// SIMD lanes for the gain cell, through xsimd at the instruction set the build
// targets (SSE2 on baseline x86-64). Every lane performs exactly the operations
// of the scalar code, in the scalar order, so a lane's result is bit-identical
// to the scalar result; only independent values share a vector.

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

inline double lane (Doubles values, int index) noexcept
{
    alignas (16) double stored[Doubles::size];
    values.store_aligned (stored);
    return stored[index];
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

// fastPow over count narrowed bases (count a multiple of four).
inline void fastPow (const float* bases, float exponent, float* results, int count) noexcept
{
    for (int i = 0; i < count; i += static_cast<int> (Floats::size))
        fastPow (Floats::load_aligned (bases + i), exponent).store_aligned (results + i);
}
} // namespace celllanes
