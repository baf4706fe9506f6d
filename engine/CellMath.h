#pragma once

// The small numeric pieces that the gain cell's signal path and its
// calibration share: bit copies between floats and integers, a
// single-precision power approximation, the lookup
// of dB-indexed tables, the soft-knee curve and the drive-term filter.

#include "engine/CellLanes.h"
#include "engine/ElementaryFunctions.h"

#include <emmintrin.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace cellmath
{
inline std::uint32_t floatBits (float value) noexcept
{
    std::uint32_t bits;
    std::memcpy (&bits, &value, sizeof bits);
    return bits;
}

inline float bitsToFloat (std::uint32_t bits) noexcept
{
    float value;
    std::memcpy (&value, &bits, sizeof value);
    return value;
}

// Double to float with overflow going to infinity (a plain conversion of a
// value beyond the float range is undefined).
inline float toFloat (double value) noexcept
{
    constexpr double overflowThreshold = 0x1.ffffffp127; // FLT_MAX plus half an ulp
    if (value >= overflowThreshold)
        return std::numeric_limits<float>::infinity();
    if (value <= -overflowThreshold)
        return -std::numeric_limits<float>::infinity();
    return static_cast<float> (value);
}

} // namespace cellmath

// base^exponent in single precision: log2 by a series in (m - 1) / (m + 1),
// exp2 by a polynomial and the exponent bits. 0 for bases that are not at
// least the smallest normal float (0, negative, NaN).
inline double fastPow (double base, double exponent) noexcept
{
    using namespace cellmath;
    const float a = toFloat (base);
    if (! (a >= 1.1754944e-38f))
        return 0.0;

    const std::uint32_t bits = floatBits (a);
    // arithmetic shift of the signed difference; the shift back is done unsigned
    const std::int32_t k = static_cast<std::int32_t> (bits - 0x3F3504F3u) >> 23;
    const float m = bitsToFloat (bits - (static_cast<std::uint32_t> (k) << 23));

    const float t = (m - 1.0f) / (m + 1.0f);
    const float u = t * t;
    const float log2a = ((((u * 0.3205989f + 0.41219857f) * u + 0.57707804f) * u + 0.9617967f) * u + 2.88539f) * t
                        + static_cast<float> (k);

    float y = log2a * static_cast<float> (exponent);
    if (y != y)
        return static_cast<double> (y);
    if (y < -125.0f)
        y = -125.0f;
    else if (y > 126.0f)
        y = 126.0f;

    const float r = std::rint (y); // ties to even in the default rounding mode
    const float f = y - r;
    const float p = (((((((f * 1.5252734e-5f + 0.0001540353f) * f + 0.0013333558f) * f + 0.009618129f) * f
                         + 0.05550411f) * f + 0.2402265f) * f + 0.6931472f) * f + 1.0f);
    const auto shift = static_cast<std::uint32_t> (static_cast<std::int32_t> (r)) << 23;
    return static_cast<double> (bitsToFloat (floatBits (p) + shift));
}

// Linear interpolation in a float table whose entry k stands for k / 2 - 56 dB.
// Below the first entry (and for NaN) the result is 0, not entry 0.
inline float lookupDbTable (const float* table, double dB, int count) noexcept
{
    const double p = (dB + 56.0) * 2.0;
    if (! (p > 0.0))
        return 0.0f;
    if (p >= static_cast<double> (count - 1))
        return table[count - 1];
    const int i = static_cast<int> (p);
    const auto f = static_cast<float> (p - static_cast<double> (i));
    return table[i] + (table[i + 1] - table[i]) * f;
}

// Soft-knee gain curve k(x) = (1 + (|x| * scale)^power)^exponent.
struct KneeShape
{
    double scale = 1.0;
    double exponent = 0.0;
    double power = 2.0;

    double evaluate (double x) const noexcept
    {
        const double u = std::fabs (x) * scale;
        if (passes (u))
            return 1.0;
        return fastPow (powerBase (u), exponent);
    }

    // Below this scaled magnitude the curve is exactly 1.
    static bool passes (double u) noexcept { return u < 1e-12; }

    // 1 + u^power, the base that the exponent raises.
    double powerBase (double u) const noexcept { return 1.0 + (power == 2.0 ? u * u : elementary::pow (u, power)); }

    // The same base for each lane; the square, the usual power, in lanes.
    celllanes::Doubles powerBase (celllanes::Doubles u) const noexcept
    {
        if (power == 2.0)
            return 1.0 + u * u;
        alignas (16) double values[celllanes::Doubles::size];
        u.store_aligned (values);
        for (double& value : values)
            value = powerBase (value);
        return celllanes::Doubles::load_aligned (values);
    }
};

// State of the drive term of one side-chain path and channel (or of one lane
// per channel): a low-pass and a high-pass cascade of one-pole sections.
template <typename Sample>
struct BasicDriveFilter
{
    Sample lowPass[4] {};
    Sample highPass[4] {};

    // |high-passed x| * |low-passed x|, advancing the selected stages.
    Sample process (Sample x, double lowCoefficient, double highCoefficient, int lowOrder, int highOrder) noexcept
    {
        using celllanes::flushTiny;
        using celllanes::magnitude;
        lowPass[0] += (x - lowPass[0]) * lowCoefficient;
        highPass[0] += (x - highPass[0]) * highCoefficient;
        lowPass[1] += (lowPass[0] - lowPass[1]) * lowCoefficient;
        Sample g = lowPass[1];
        for (int k = 2; k < lowOrder; ++k)
        {
            lowPass[k] += (g - lowPass[k]) * lowCoefficient;
            g = lowPass[k];
        }

        Sample h = x - highPass[0];
        for (int k = 1; k < highOrder; ++k)
        {
            highPass[k] += (h - highPass[k]) * highCoefficient;
            h -= highPass[k];
        }

        for (int k = 0; k < lowOrder; ++k)
            flushTiny (lowPass[k]);
        for (int k = 0; k < highOrder; ++k)
            flushTiny (highPass[k]);
        return magnitude (h) * magnitude (g);
    }

    void clear() noexcept
    {
        for (int k = 0; k < 4; ++k)
            lowPass[k] = highPass[k] = Sample (0.0);
    }
};

using DriveFilter = BasicDriveFilter<double>;
