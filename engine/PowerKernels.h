#pragma once

// fastPow (CellMath.h) of a run of values at any vector width: the doubles
// narrowed as fastPow narrows them, raised in single precision with fastPow's
// operations in its order, and widened back. Lanes are independent values, so
// every width gives the scalar result bit for bit.

#include "engine/LaneVectors.h"

namespace powerkernels
{
// fastPow of width values, read from bases and written to results. The
// doubles are narrowed and widened as one vector of width lanes, which the
// compiler splits into whole vectors of the target, and stored as two halves.
template <int width>
[[gnu::always_inline]] inline void fastPow (const double* bases, float exponent, double* results) noexcept
{
    using namespace lanevectors;
    using F = Floats<width>;
    using W = Words<width>;
    using S = SignedWords<width>;
    using D = Doubles<width>;
    constexpr auto halfway = std::make_index_sequence<width / 2> {};

    // The conversion rounds as cellmath::toFloat spells it out: beyond the
    // float range to infinity, NaN to NaN.
    const F a = __builtin_convertvector (load<D> (bases), F);

    const W bits = (W) a;
    // arithmetic shift of the wrapped difference; the shift back is done unsigned
    const S k = (S) (bits - 0x3F3504F3u) >> 23;
    const F m = (F) (bits - ((W) k << 23));

    const F t = (m - 1.0f) / (m + 1.0f);
    const F u = t * t;
    const F log2a = ((((u * 0.3205989f + 0.41219857f) * u + 0.57707804f) * u + 0.9617967f) * u + 2.88539f) * t
                    + __builtin_convertvector (k, F);

    const F product = log2a * exponent;
    // clamped as fastPow clamps it; a NaN product (returned as it is) goes to
    // the lower bound here, so no lane converts a NaN to an integer
    F y = product >= -125.0f ? product : broadcast<F> (-125.0f);
    y = y > 126.0f ? broadcast<F> (126.0f) : y;

    // to the nearest integer, ties to even as std::rint: exact for |y| < 2^22
    constexpr float roundingShift = 0x1.8p23f;
    const F r = (y + roundingShift) - roundingShift;
    const F f = y - r;
    const F p = (((((((f * 1.5252734e-5f + 0.0001540353f) * f + 0.0013333558f) * f + 0.009618129f) * f + 0.05550411f) * f
                   + 0.2402265f) * f + 0.6931472f) * f + 1.0f);
    const F result = (F) ((W) p + ((W) __builtin_convertvector (r, S) << 23));

    const F valid = product != product ? product : result;
    const F raised = a >= 1.1754944e-38f ? valid : broadcast<F> (0.0f);
    const D wide = __builtin_convertvector (raised, D);
    store (results, lowHalf (wide, halfway));
    store (results + width / 2, highHalf (wide, halfway));
}

// results[i] = fastPow (bases[i], exponent) for i from 0 to count - 1: whole
// vectors of width, then of four, then the last few in a padded vector of four.
template <int width>
[[gnu::always_inline]] inline void fastPowRun (const double* bases, double exponent, double* results, int count) noexcept
{
    const auto single = static_cast<float> (exponent);
    int i = 0;
    for (; i + width <= count; i += width)
        fastPow<width> (bases + i, single, results + i);
    for (; i + 4 <= count; i += 4)
        fastPow<4> (bases + i, single, results + i);
    if (i == count)
        return;
    double padded[4] { 1.0, 1.0, 1.0, 1.0 };
    std::memcpy (padded, bases + i, static_cast<size_t> (count - i) * sizeof (double));
    fastPow<4> (padded, single, padded);
    std::memcpy (results + i, padded, static_cast<size_t> (count - i) * sizeof (double));
}
} // namespace powerkernels
