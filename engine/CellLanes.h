#pragma once

// SIMD lanes for the gain cell, through xsimd at the instruction set the build
// targets (SSE2 on baseline x86-64). Every lane performs exactly the operations
// of the scalar code, in the scalar order, so a lane's result is bit-identical
// to the scalar result; only independent values share a vector.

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

// States that have decayed below 1e-30 become exactly zero. For lanes this is
// a branch around the select, which a live signal never takes: the state's
// chain of dependent operations then goes on without it, and where the
// branch is taken the select gives the same bits.
inline void flushTiny (double& state) noexcept
{
    if (std::fabs (state) < 1e-30)
        state = 0.0;
}

inline void flushTiny (Doubles& state) noexcept
{
    const DoubleMask tiny = xsimd::abs (state) < Doubles (1e-30);
    if (xsimd::any (tiny))
        state = xsimd::select (tiny, Doubles (0.0), state);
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
