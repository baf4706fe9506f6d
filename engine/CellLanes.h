#pragma once

// SIMD lanes for the gain cell, through xsimd at the instruction set the build
// targets (SSE2 on baseline x86-64). Every lane performs exactly the operations
// of the scalar code, in the scalar order, so a lane's result is bit-identical
// to the scalar result; only independent values share a vector.

#include "engine/ElementaryFunctions.h"
#include "engine/LaneTargets.h"

#include <xsimd/xsimd.hpp>

#include <cmath>

namespace celllanes
{
// One lane per cell channel.
using Doubles = xsimd::make_sized_batch_t<double, 2>;
using DoubleMask = Doubles::batch_bool_type;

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

// 0 where x is below floor, else x, for code written once for a scalar and
// for lanes.
inline double zeroBelow (double x, double floor) noexcept
{
    return x < floor ? 0.0 : x;
}

inline Doubles zeroBelow (Doubles x, double floor) noexcept
{
    return xsimd::select (x < Doubles (floor), Doubles (0.0), x);
}

// The lanes as the elementary functions' vector type and back.
inline elementary::Pair asPair (Doubles x) noexcept
{
    return (elementary::Pair) static_cast<__m128d> (x);
}

inline Doubles fromPair (elementary::Pair x) noexcept
{
    return Doubles ((__m128d) x);
}

// Elementary functions (ElementaryFunctions.h): a lane gives the scalar
// call's bits.
inline double expm1 (double x) noexcept
{
    return elementary::expm1 (x);
}

inline Doubles expm1 (Doubles x) noexcept
{
    return fromPair (elementary::expm1 (asPair (x)));
}

inline double log1p (double x) noexcept
{
    return elementary::log1p (x);
}

inline Doubles log1p (Doubles x) noexcept
{
    return fromPair (elementary::log1p (asPair (x)));
}

inline double lane (Doubles values, int index) noexcept
{
    alignas (16) double stored[Doubles::size];
    values.store_aligned (stored);
    return stored[index];
}

// fastPow of pairs of doubles, in the widest lanes the machine runs
// (LaneTargets.h).
inline void fastPow (const Doubles* bases, double exponent, Doubles* results, int count) noexcept
{
    static_assert (sizeof (Doubles) == 2 * sizeof (double), "a pair of doubles and nothing else");
    lanetargets::kernels->fastPow (reinterpret_cast<const double*> (bases), exponent, reinterpret_cast<double*> (results),
                                   2 * count);
}
} // namespace celllanes
