#pragma once

// The last step at the oversampled rate, written once for any vector width:
// each value (one channel at one oversampled step) takes the element's gain,
// the distortion term and the output gain in double precision, then the
// output stage's polynomial in single precision; a value beyond the stage's
// knee takes its ceiling on its own. Every lane does the scalar operations in
// their order, so a vector's values are the scalar values bit for bit.

#include "engine/LaneVectors.h"
#include "engine/OutputStage.h"

namespace outputkernels
{
// The values of a run, value i of each array for the same channel and step.
struct Inputs
{
    const float* samples;            // the oversampled signal
    const double* gains;             // the element's gain
    const double* distortionAmounts; // the distortion scale times the smoothed distortion
    const double* outputGains;       // the smoothed output gain
};

// The distortion term's soft limit: u / sqrt (1 + (u / limit)^2) when limited.
struct DistortionLimit
{
    bool limited = false;
    double inverse = 0.0;
};

template <typename Floats>
[[gnu::always_inline]] inline auto widened (Floats value) noexcept
{
    return __builtin_convertvector (value, lanevectors::Doubles<lanevectors::widthOf<Floats>>);
}

template <typename Doubles>
[[gnu::always_inline]] inline auto narrowed (Doubles value) noexcept
{
    return __builtin_convertvector (value, lanevectors::Floats<lanevectors::widthOf<Doubles>>);
}

// The gained samples before the output stage, the distortion term limited or
// not: a choice made once for a whole run, so that no vector is reassigned on
// one branch of a loop.
template <bool limited, typename Float, typename Double>
[[gnu::always_inline]] inline Float gained (Float sample, Double gain, Double distortionAmount, Double outputGain,
                                            double inverseLimit) noexcept
{
    const Double a = widened (sample) * gain;
    const Double u = distortionAmount * a;
    if constexpr (limited)
    {
        const Double scaled = u * inverseLimit;
        const Double soft = u / lanevectors::squareRoot (1.0 + scaled * scaled);
        return narrowed ((a - soft * a) * outputGain);
    }
    else
    {
        return narrowed ((a - u * a) * outputGain);
    }
}

// Values from .. count - 1 in whole vectors of Floats; returns the first value not done.
template <bool limited, typename Floats>
[[gnu::always_inline]] inline int shapeValues (const Inputs& in, int from, int count, float* shaped, double inverseLimit,
                                               const OutputStage& stage) noexcept
{
    using namespace lanevectors;
    constexpr int width = widthOf<Floats>;
    using Wide = Doubles<width>;
    const float knee = stage.kneeLevel();
    int i = from;
    for (; i + width <= count; i += width)
    {
        const Floats y = gained<limited> (load<Floats> (in.samples + i), load<Wide> (in.gains + i), load<Wide> (in.distortionAmounts + i),
                                          load<Wide> (in.outputGains + i), inverseLimit);
        const Floats h = stage.polynomial (y);
        store (shaped + i, h);
        if (anyLane (! ((h <= knee) & (h >= -knee))))
            for (int lane = 0; lane < width; ++lane)
                if (! (std::fabs (h[lane]) <= knee))
                    shaped[i + lane] = stage.ceiling (h[lane]);
    }
    return i;
}

template <bool limited, typename Floats>
[[gnu::always_inline]] inline void shapeRun (const Inputs& in, int count, float* shaped, double inverseLimit,
                                             const OutputStage& stage) noexcept
{
    const int done = shapeValues<limited, Floats> (in, 0, count, shaped, inverseLimit, stage);
    shapeValues<limited, lanevectors::Floats<4>> (in, done, count, shaped, inverseLimit, stage);
}

// shaped[i] = the output stage's result for value i, i < count, count a
// multiple of four (two lanes of an even number of steps): the widest vectors
// first, then four lanes.
template <typename Floats>
[[gnu::always_inline]] inline void shapeRun (const Inputs& in, int count, float* shaped, const DistortionLimit& limit,
                                             const OutputStage& stage) noexcept
{
    if (limit.limited)
        shapeRun<true, Floats> (in, count, shaped, limit.inverse, stage);
    else
        shapeRun<false, Floats> (in, count, shaped, limit.inverse, stage);
}
} // namespace outputkernels
