#pragma once

// The last step at the oversampled rate, written once for any vector width:
// each value (one channel at one oversampled step) takes the element's gain,
// the distortion term and the output gain in double precision, then the
// output stage's polynomial in single precision; a value beyond the stage's
// knee takes its ceiling on its own. Every lane does the scalar operations in
// their order, so a vector's values are the scalar values bit for bit. The
// samples are read from the oversampled entries and the results written to
// the decimator's entries as they stand, moved by shuffles that change no
// value.

#include "engine/LaneVectors.h"
#include "engine/OutputStage.h"

namespace outputkernels
{
// Oversampled entries of four chains a step, of which the output stage's
// values take the first two: value i is chain i % 2 of step i / 2. The
// decimator's entries hold those two chains alone.
constexpr int chains = 4;
constexpr int decimatedChains = 2;

// The values of a run. Value i is channel i % 2 of step i / 2, and a host
// sample's steps take the same distortion amount and output gain, so that
// those come a pair to a host sample: value i's at pairs[2 (i / (2 steps)) + i % 2].
struct Inputs
{
    const float* samples;            // the oversampled signal: value i at samples[chains * (i / 2) + i % 2]
    const double* gains;             // the element's gain: value i at gains[i]
    const double* distortionAmounts; // the distortion scale times the smoothed distortion, in pairs
    const double* outputGains;       // the smoothed output gain, in pairs
    int steps;                       // the oversampled steps of a host sample, 2 or 4
};

// The decimator's input: step 2k's values go to entry k of earlier and step
// 2k + 1's to entry k of later.
struct Outputs
{
    float* earlier;
    float* later;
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

// The values of width / 2 steps from the entries of four chains a step.
template <typename Floats, std::size_t... lane>
[[gnu::always_inline]] inline Floats loadSamples (const float* entries, std::index_sequence<lane...>) noexcept
{
    constexpr std::size_t width = sizeof... (lane);
    const Floats first = lanevectors::load<Floats> (entries);
    const Floats second = lanevectors::load<Floats> (entries + width);
    return __builtin_shufflevector (first, second, (lane / 2 * chains + lane % 2)...);
}

// The values of the steps offset, offset + 2, ... of width / 2 steps' values,
// as entries of the decimator's two chains.
template <std::size_t offset, typename Floats, std::size_t... lane>
[[gnu::always_inline]] inline auto everyOtherStep (Floats values, std::index_sequence<lane...>) noexcept
{
    return __builtin_shufflevector (values, values, (lane / 2 * 4 + offset * 2 + lane % 2)...);
}

// The pairs' values of width values from value i (a multiple of width and of
// four) on: the pair of the host sample they belong to repeated over its
// values, a vector of more values than a host sample's taken in halves (each
// pair loaded on its own and repeated, which the compiler does in a load and
// a lane copy).
template <int steps, typename Wide, std::size_t... lane>
[[gnu::always_inline]] inline Wide perHostSample (const double* pairs, int i, std::index_sequence<lane...>) noexcept
{
    constexpr int perSample = 2 * steps;
    constexpr int width = static_cast<int> (sizeof... (lane));
    if constexpr (width > perSample)
    {
        using Half = lanevectors::Doubles<width / 2>;
        constexpr auto halfway = std::make_index_sequence<static_cast<std::size_t> (width / 2)> {};
        const Half low = perHostSample<steps, Half> (pairs, i, halfway);
        const Half high = perHostSample<steps, Half> (pairs, i + width / 2, halfway);
        return __builtin_shufflevector (low, high, lane...);
    }
    else
    {
        const auto pair = lanevectors::load<lanevectors::Doubles<2>> (pairs + 2 * (i / perSample));
        return __builtin_shufflevector (pair, pair, (lane % 2)...);
    }
}

// Values from .. count - 1 in whole vectors of Floats, an even number of
// steps to each; returns the first value not done.
template <bool limited, int steps, typename Floats>
[[gnu::always_inline]] inline int shapeValues (const Inputs& in, int from, int count, const Outputs& out, double inverseLimit,
                                               const OutputStage& stage) noexcept
{
    using namespace lanevectors;
    constexpr int width = widthOf<Floats>;
    using Wide = Doubles<width>;
    constexpr auto all = std::make_index_sequence<static_cast<std::size_t> (width)> {};
    const float knee = stage.kneeLevel();
    int i = from;
    for (; i + width <= count; i += width)
    {
        const Floats y = gained<limited> (loadSamples<Floats> (in.samples + chains * (i / 2), all), load<Wide> (in.gains + i),
                                          perHostSample<steps, Wide> (in.distortionAmounts, i, all),
                                          perHostSample<steps, Wide> (in.outputGains, i, all), inverseLimit);
        Floats h = stage.polynomial (y);
        if (anyLane (! ((h <= knee) & (h >= -knee))))
            for (int lane = 0; lane < width; ++lane)
                if (! (std::fabs (h[lane]) <= knee))
                    h[lane] = stage.ceiling (h[lane]);
        // value i is step i / 2, and steps 2k and 2k + 1 go to entry k
        constexpr auto half = std::make_index_sequence<static_cast<std::size_t> (width / 2)> {};
        store (out.earlier + decimatedChains * (i / 4), everyOtherStep<0> (h, half));
        store (out.later + decimatedChains * (i / 4), everyOtherStep<1> (h, half));
    }
    return i;
}

template <bool limited, int steps, typename Floats>
[[gnu::always_inline]] inline void shapeRun (const Inputs& in, int count, const Outputs& out, double inverseLimit,
                                             const OutputStage& stage) noexcept
{
    const int done = shapeValues<limited, steps, Floats> (in, 0, count, out, inverseLimit, stage);
    shapeValues<limited, steps, lanevectors::Floats<4>> (in, done, count, out, inverseLimit, stage);
}

// The output stage's result for value i, i < count, into the decimator's
// input, count a multiple of four (two lanes of an even number of steps) and
// of a host sample's values: the widest vectors first, then four lanes. The
// distortion term's limit and the steps of a host sample are chosen once for
// the run.
template <typename Floats>
[[gnu::always_inline]] inline void shapeRun (const Inputs& in, int count, const Outputs& out, const DistortionLimit& limit,
                                             const OutputStage& stage) noexcept
{
    if (limit.limited && in.steps == 4)
        shapeRun<true, 4, Floats> (in, count, out, limit.inverse, stage);
    else if (limit.limited)
        shapeRun<true, 2, Floats> (in, count, out, limit.inverse, stage);
    else if (in.steps == 4)
        shapeRun<false, 4, Floats> (in, count, out, limit.inverse, stage);
    else
        shapeRun<false, 2, Floats> (in, count, out, limit.inverse, stage);
}
} // namespace outputkernels
