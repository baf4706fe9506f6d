#pragma once

// exp, expm1, log, log1p, log10, pow, sin, cos and tan of doubles, written once for vectors
// of any width (lanevectors::Doubles<width>) from IEEE additions,
// multiplications, divisions and integer operations on the bits: no maths
// library inside, no fused multiply-add. A lane gives the same bits at every
// width, on every x86-64 machine and with every compiler and C library that
// keeps IEEE arithmetic; a scalar call gives a lane's bits.
//
// exp and expm1: x = k ln 2 + r (Cody-Waite: ln 2 in two parts, the first
// short enough that k times it is exact), |r| <= ln 2 / 2, a polynomial for
// expm1 (r) and 2^k built in the exponent bits (in two factors, so that
// results near overflow and below the normal range are rounded once).
// log, log1p and log10: x = 2^k m with m in [sqrt(1/2), sqrt(2)), taken apart
// in the bits; with f = m - 1 and s = f / (2 + f), log (m) = 2 atanh (s),
// a polynomial in s^2 beside the exact f. sin, cos and tan: x = k pi / 2 + r
// (pi / 2 in three parts: accurate for |x| below about 10^6), |r| <= pi / 4,
// polynomials for sin (r) and cos (r), the quadrant k mod 4 choosing between
// them and their signs. The polynomials are near-minimax
// (Chebyshev) fits whose own error is far below half an ulp.
//
// The templates are always inlined: a kernel compiled for a wider target
// gets its own copy, and no shared copy is ever compiled for one.

#include "engine/LaneVectors.h"

#include <cstdint>
#include <limits>

namespace elementary
{
namespace detail
{
template <typename V>
using Bits = typename lanevectors::VectorOf<std::uint64_t, lanevectors::widthOf<V>>::type;

constexpr double ln2High = 0x1.62e42fefa3800p-1; // 42 bits: k ln2High is exact for |k| < 2^11
constexpr double ln2Low = 0x1.ef35793c76730p-45;
constexpr double inverseLn2 = 0x1.71547652b82fep+0;
constexpr double ln10High = 0x1.26bb1b8000000p+1; // 27 bits: times a 26-bit number it is exact
constexpr double ln10Low = 0x1.daaa8ac16ea57p-26;
constexpr double log2Of10 = 0x1.a934f0979a371p+1;
constexpr double inverseLn10 = 0x1.bcb7b1526e50ep-2;
constexpr double log10Of2High = 0x1.34413509f7800p-2; // 42 bits, as ln2High
constexpr double log10Of2Low = 0x1.fef311f12b358p-46;
constexpr double ln2 = 0x1.62e42fefa39efp-1;              // for exp2
constexpr double twoOverPi = 0x1.45f306dc9c883p-1;
constexpr double halfPi1 = 0x1.921fb54400000p+0; // 33 bits each: k times them is exact for |k| < 2^20
constexpr double halfPi2 = 0x1.0b4611a600000p-34;
constexpr double halfPi3 = 0x1.3198a2e037073p-69;
// 1.5 * 2^52: adding it rounds a value below 2^51 in magnitude to an integer
// (ties to even), which then stands in the low bits
constexpr double integerShift = 0x1.8p52;
constexpr std::uint64_t integerShiftBits = 0x4338000000000000;
constexpr double infinity = std::numeric_limits<double>::infinity();

template <typename V>
[[gnu::always_inline]] inline V splat (double value) noexcept
{
    return lanevectors::broadcast<V> (value);
}

// 2^k for whole numbers k held as k + 1100 in the bits, -1100 < k < 1100, as
// two factors 2^k1 2^k2 that are each normal doubles, and 2^-k2.
template <typename V>
[[gnu::always_inline]] inline void powersOfTwo (Bits<V> biasedK, V& first, V& second, V& inverseSecond) noexcept
{
    const Bits<V> k1Biased = biasedK >> 1;       // k1 + 550
    const Bits<V> k2Biased = biasedK - k1Biased; // k2 + 550
    first = (V) ((k1Biased + (1023 - 550)) << 52);
    second = (V) ((k2Biased + (1023 - 550)) << 52);
    inverseSecond = (V) (((1023 + 550) - k2Biased) << 52);
}

// value 2^k (k as for powersOfTwo), rounded once
template <typename V>
[[gnu::always_inline]] inline V timesPowerOfTwo (V value, Bits<V> biasedK) noexcept
{
    V first, second, inverseSecond;
    powersOfTwo (biasedK, first, second, inverseSecond);
    return (value * first) * second;
}

// expm1 (r) for |r| <= ln 2 / 2 (and a little beyond)
template <typename V>
[[gnu::always_inline]] inline V expm1Reduced (V r) noexcept
{
    const V r2 = r * r;
    const V r4 = r2 * r2;
    const V r8 = r4 * r4;
    // (expm1 (r) - r - r^2 / 2) / r^3
    const V g = ((0x1.5555555555556p-3 + 0x1.5555555555555p-5 * r) + r2 * (0x1.11111111109b3p-7 + 0x1.6c16c16c167e1p-10 * r))
                + r4 * ((0x1.a01a01a7c41d5p-13 + 0x1.a01a01a47b054p-16 * r) + r2 * (0x1.71de0dae63bb3p-19 + 0x1.27e4e1f48534fp-22 * r))
                + r8 * (0x1.af38a9b0ec855p-26 + 0x1.1f66df7fca49fp-29 * r);
    return r + r2 * (0.5 + r * g);
}

// x = k ln 2 + r: returns r, and k + 1100 in the bits. |x| < 2^50.
template <typename V>
[[gnu::always_inline]] inline V reduceByLn2 (V x, Bits<V>& biasedK) noexcept
{
    const V shifted = x * inverseLn2 + integerShift;
    const V k = shifted - integerShift;
    biasedK = (Bits<V>) shifted - (integerShiftBits - 1100);
    return (x - k * ln2High) - k * ln2Low;
}

// log (1 + f) - f, with f = m - 1 for m in [sqrt(1/2), sqrt(2)), less than an
// ulp of f: (s (f^2 / 2 + R) - f^2 / 2) with R = 2 (s^3 / 3 + s^5 / 5 + ...) / s
template <typename V>
[[gnu::always_inline]] inline V logOfOnePlusBeyondF (V f, V correction) noexcept
{
    const V s = f / (2.0 + f);
    const V z = s * s;
    const V z2 = z * z;
    const V z4 = z2 * z2;
    const V r = z * (((0x1.5555555555558p-1 + 0x1.99999999952d7p-2 * z) + z2 * (0x1.2492492df281ap-2 + 0x1.c71c62e3f11e6p-3 * z))
                     + z4 * ((0x1.7462b51cb66b1p-3 + 0x1.39fe51a7c18f9p-3 * z) + z2 * 0x1.2b5900de53b32p-3));
    const V halfSquare = 0.5 * f * f;
    return (s * (halfSquare + r) + correction) - halfSquare;
}

// u = 2^k m for a positive normal u: returns f = m - 1 (exact), and k.
template <typename V>
[[gnu::always_inline]] inline V splitLog (V u, V& k) noexcept
{
    const Bits<V> bits = (Bits<V>) u;
    // bits + (bits of 1) - (bits of sqrt(1/2)): the exponent field is then k + 1023
    const Bits<V> biasedK = (bits + 0x00095f619980c433) >> 52;
    const V m = (V) (bits - ((biasedK - 1023) << 52));
    k = (V) (biasedK + integerShiftBits) - (integerShift + 1023.0);
    return m - 1.0;
}

// log or log10 where x is zero, infinite, negative or NaN, else value (one
// choice at a time, each keeping a computed value: with AVX-512F alone a
// choice between two constants would be made lane by lane)
template <typename V>
[[gnu::always_inline]] inline V logSpecials (V x, V value) noexcept
{
    const V finite = x < infinity ? value : x;
    const V positive = x > 0.0 ? finite : splat<V> (std::numeric_limits<double>::quiet_NaN());
    return x == 0.0 ? splat<V> (-infinity) : positive;
}

// splitLog for any positive x (subnormals scaled into the normal range first)
template <typename V>
[[gnu::always_inline]] inline V splitAnyLog (V x, V& k) noexcept
{
    const auto tiny = x < 0x1p-1022;
    const V f = splitLog (tiny ? x * 0x1p54 : x, k);
    k -= tiny ? splat<V> (54.0) : splat<V> (0.0);
    return f;
}


// sin (r) and cos (r) for |r| <= pi / 4 (and a little beyond)
template <typename V>
[[gnu::always_inline]] inline V sineReduced (V r) noexcept
{
    const V z = r * r;
    const V z2 = z * z;
    const V z4 = z2 * z2;
    // (sin (r) - r) / r^3
    const V p = ((-0x1.5555555555555p-3 + 0x1.1111111110bb2p-7 * z) + z2 * (-0x1.a01a019e83816p-13 + 0x1.71de379654304p-19 * z))
                + z4 * (-0x1.ae600aca92c64p-26 + 0x1.5e0b05bff20f2p-33 * z);
    return r + r * z * p;
}

template <typename V>
[[gnu::always_inline]] inline V cosineReduced (V r) noexcept
{
    const V z = r * r;
    const V z2 = z * z;
    const V z4 = z2 * z2;
    // (cos (r) - 1 + r^2 / 2) / r^4
    const V p = ((0x1.5555555555555p-5 + -0x1.6c16c16c16967p-10 * z) + z2 * (0x1.a01a019f4e9b4p-16 + -0x1.27e4fa17bf139p-22 * z))
                + z4 * (0x1.1eeb68cd22f56p-29 + -0x1.907d8f29fe831p-37 * z);
    const V half = 0.5 * z;
    const V w = 1.0 - half;
    // 1 - z / 2 rounded, plus what its rounding lost
    return w + (((1.0 - w) - half) + z2 * p);
}

// x = k pi / 2 + r: returns r and k mod 4 (the quadrant)
template <typename V>
[[gnu::always_inline]] inline V reduceByHalfPi (V x, Bits<V>& quadrant) noexcept
{
    const V shifted = x * twoOverPi + integerShift;
    const V k = shifted - integerShift;
    quadrant = (Bits<V>) shifted & 3;
    return ((x - k * halfPi1) - k * halfPi2) - k * halfPi3;
}

// value with its sign flipped where the quadrant is 2 or 3
template <typename V>
[[gnu::always_inline]] inline V negatedWhere (Bits<V> quadrant, V value) noexcept
{
    return (V) ((Bits<V>) value ^ ((quadrant & 2) << 62));
}

// NaN for infinite x (and NaN), else value
template <typename V>
[[gnu::always_inline]] inline V periodicSpecials (V x, V value) noexcept
{
    return (x - x) == 0.0 ? value : splat<V> (std::numeric_limits<double>::quiet_NaN());
}
} // namespace detail

// exp for -750 <= x <= 710 (and NaN), where exp's clamps leave x as it is:
// exp's bits without the clamps, for a caller whose arguments lie there.
template <typename V>
[[gnu::always_inline]] inline V expInRange (V x) noexcept
{
    using namespace detail;
    Bits<V> biasedK;
    const V r = reduceByLn2 (x, biasedK);
    return timesPowerOfTwo (1.0 + expm1Reduced (r), biasedK);
}

template <typename V>
[[gnu::always_inline]] inline V exp (V x) noexcept
{
    using namespace detail;
    // beyond these bounds the result is infinite or zero; NaN stays NaN
    x = x > 710.0 ? splat<V> (710.0) : x;
    x = x < -750.0 ? splat<V> (-750.0) : x;
    return expInRange (x);
}

template <typename V>
[[gnu::always_inline]] inline V expm1 (V x) noexcept
{
    using namespace detail;
    x = x > 710.0 ? splat<V> (710.0) : x;
    x = x < -40.0 ? splat<V> (-40.0) : x; // expm1 (-40) rounds to -1
    Bits<V> biasedK;
    const V r = reduceByLn2 (x, biasedK);
    V first, second, inverseSecond;
    powersOfTwo (biasedK, first, second, inverseSecond);
    // 2^k expm1 (r) + 2^k - 1 with 2^k = first * second: scaled by 2^-k2, so
    // that every value on the way is a normal double
    const V result = (first * expm1Reduced (r) + (first - inverseSecond)) * second;
    return x == 0.0 ? x : result; // -0 stays -0
}

template <typename V>
[[gnu::always_inline]] inline V log (V x) noexcept
{
    using namespace detail;
    V k;
    const V f = splitAnyLog (x, k);
    return logSpecials (x, k * ln2High + (f + logOfOnePlusBeyondF (f, k * ln2Low)));
}

namespace detail
{
// log10 (2^k (1 + f)) from splitLog's f and k
template <typename V>
[[gnu::always_inline]] inline V log10OfSplit (V f, V k) noexcept
{
    const V logM = f + logOfOnePlusBeyondF (f, splat<V> (0.0));
    return k * log10Of2High + (logM * inverseLn10 + k * log10Of2Low);
}
} // namespace detail

template <typename V>
[[gnu::always_inline]] inline V log10 (V x) noexcept
{
    using namespace detail;
    V k;
    const V f = splitAnyLog (x, k);
    return logSpecials (x, log10OfSplit (f, k));
}

// log10 for positive normal finite x, where log10 neither scales a subnormal
// nor takes a special case: log10's bits, for a caller whose arguments lie there.
template <typename V>
[[gnu::always_inline]] inline V log10OfNormal (V x) noexcept
{
    using namespace detail;
    V k;
    const V f = splitLog (x, k);
    return log10OfSplit (f, k);
}

template <typename V>
[[gnu::always_inline]] inline V log1p (V x) noexcept
{
    using namespace detail;
    const V u = 1.0 + x;
    // what the rounding of 1 + x lost, relative to u: log (u + c) = log (u) + c / u
    const V lost = x > 1.0 ? 1.0 - (u - x) : x - (u - 1.0);
    V k;
    const V f = splitLog (u, k);
    const V correction = k * ln2Low + lost / u;
    const V result = k * ln2High + (f + logOfOnePlusBeyondF (f, correction));
    // u is zero, negative, infinite or NaN where x is -1, below, infinite or NaN
    return logSpecials (u, x == 0.0 ? x : result); // -0 stays -0
}

// base^exponent for base > 0 as exp (exponent log (base)); 1 for exponent 0.
template <typename V>
[[gnu::always_inline]] inline V pow (V base, V exponent) noexcept
{
    return exponent == 0.0 ? detail::splat<V> (1.0) : exp (exponent * log (base));
}

// 10^x = 2^k e^r with r = x ln 10 - k ln 2, x ln 10 taken in two parts (x
// split into 26 high bits and the rest), so that its rounding does not grow
// with x
template <typename V>
[[gnu::always_inline]] inline V exp10 (V x) noexcept
{
    using namespace detail;
    x = x > 310.0 ? splat<V> (310.0) : x;
    x = x < -330.0 ? splat<V> (-330.0) : x;
    const V shifted = x * log2Of10 + integerShift;
    const V k = shifted - integerShift;
    const Bits<V> biasedK = (Bits<V>) shifted - (integerShiftBits - 1100);
    const V split = x * 0x1.0000002p27; // 2^27 + 1
    const V xHigh = split - (split - x);
    const V xLow = x - xHigh;
    const V r = (xHigh * ln10High - k * ln2High) + ((xLow * ln10High + x * ln10Low) - k * ln2Low);
    return timesPowerOfTwo (1.0 + expm1Reduced (r), biasedK);
}

// log2 through log
template <typename V>
[[gnu::always_inline]] inline V log2 (V x) noexcept
{
    return log (x) * detail::inverseLn2;
}

// 2^x = 2^k e^(r ln 2) with k the nearest whole number to x (r = x - k exact)
template <typename V>
[[gnu::always_inline]] inline V exp2 (V x) noexcept
{
    using namespace detail;
    x = x > 1025.0 ? splat<V> (1025.0) : x;
    x = x < -1080.0 ? splat<V> (-1080.0) : x;
    const V shifted = x + integerShift;
    const Bits<V> biasedK = (Bits<V>) shifted - (integerShiftBits - 1100);
    return timesPowerOfTwo (1.0 + expm1Reduced ((x - (shifted - integerShift)) * ln2), biasedK);
}

template <typename V>
[[gnu::always_inline]] inline V sin (V x) noexcept
{
    using namespace detail;
    Bits<V> quadrant;
    const V r = reduceByHalfPi (x, quadrant);
    const V value = (quadrant & 1) != 0 ? cosineReduced (r) : sineReduced (r);
    return periodicSpecials (x, x == 0.0 ? x : negatedWhere (quadrant, value)); // -0 stays -0
}

template <typename V>
[[gnu::always_inline]] inline V cos (V x) noexcept
{
    using namespace detail;
    Bits<V> quadrant;
    const V r = reduceByHalfPi (x, quadrant);
    // cos (x) = sin (x + pi / 2): one quadrant on
    const Bits<V> next = quadrant + 1;
    const V value = (next & 1) != 0 ? cosineReduced (r) : sineReduced (r);
    return periodicSpecials (x, negatedWhere (next, value));
}

template <typename V>
[[gnu::always_inline]] inline V tan (V x) noexcept
{
    using namespace detail;
    Bits<V> quadrant;
    const V r = reduceByHalfPi (x, quadrant);
    const V s = sineReduced (r);
    const V c = cosineReduced (r);
    const V value = (quadrant & 1) != 0 ? -c / s : s / c;
    return periodicSpecials (x, x == 0.0 ? x : value);
}

// Scalars: one lane of a pair.
using Pair = lanevectors::Doubles<2>;

inline double exp (double x) noexcept { return exp (Pair { x, x })[0]; }
inline double expm1 (double x) noexcept { return expm1 (Pair { x, x })[0]; }
inline double log (double x) noexcept { return log (Pair { x, x })[0]; }
inline double log10 (double x) noexcept { return log10 (Pair { x, x })[0]; }
inline double log10OfNormal (double x) noexcept { return log10OfNormal (Pair { x, x })[0]; }
inline double expInRange (double x) noexcept { return expInRange (Pair { x, x })[0]; }
inline double log1p (double x) noexcept { return log1p (Pair { x, x })[0]; }
inline double pow (double base, double exponent) noexcept { return pow (Pair { base, base }, Pair { exponent, exponent })[0]; }
inline double exp10 (double x) noexcept { return exp10 (Pair { x, x })[0]; }
inline double log2 (double x) noexcept { return log2 (Pair { x, x })[0]; }
inline double exp2 (double x) noexcept { return exp2 (Pair { x, x })[0]; }
inline double sin (double x) noexcept { return sin (Pair { x, x })[0]; }
inline double cos (double x) noexcept { return cos (Pair { x, x })[0]; }
inline double tan (double x) noexcept { return tan (Pair { x, x })[0]; }
} // namespace elementary
