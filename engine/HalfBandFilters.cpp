/*
 * Computes the taps of a Kaiser-windowed half-band filter: ideal side taps at odd distances, each
 * scaled by the window, then every tap divided by their total so the gain at zero frequency is 1.
 */
#include "engine/HalfBandFilters.h"

#include "engine/ElementaryFunctions.h"
#include "engine/SampleMath.h"

#include <cmath>

namespace halfband
{
namespace
{
using samplemath::pi;

// Modified Bessel function of the first kind, order 0: 30 terms of its series.
double besselI0 (double x)
{
    double term = 1.0;
    double sum = 1.0;
    for (int k = 1; k < 30; ++k)
    {
        const double ratio = x / (2.0 * k);
        // Each term is the previous one times (x / 2k)^2, which builds ((x / 2)^k / k!)^2 without
        // factorials.
        term *= ratio * ratio;
        sum += term;
    }
    return sum;
}
} // namespace

void design (int numTaps, double beta, float* coefficients, float& centre)
{
    const double halfLength = 2.0 * numTaps;
    const double window0 = besselI0 (beta);
    for (int k = 0; k < numTaps; ++k)
    {
        const double i = 2.0 * k + 1.0;
        // Always below 1, so the square root stays real: with 12 taps the outermost i = 23 gives
        // 23 / 24.
        const double ratio = i / halfLength;
        const double window = besselI0 (beta * std::sqrt (1.0 - ratio * ratio));
        coefficients[k] = static_cast<float> (elementary::sin (pi * i / 2.0) / (pi * i) * window / window0);
    }

    double sideSum = 0.0;
    for (int k = 0; k < numTaps; ++k)
        sideSum += static_cast<double> (coefficients[k]);
    // The filter is symmetric, so this is the centre 0.5 plus each side tap counted twice.
    const double dcGain = 0.5 + 2.0 * sideSum;

    for (int k = 0; k < numTaps; ++k)
        coefficients[k] = static_cast<float> (static_cast<double> (coefficients[k]) / dcGain);
    centre = static_cast<float> (0.5 / dcGain);
}
} // namespace halfband
