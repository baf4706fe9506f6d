// The biquad designs (pass, shelf and peak) and a section's magnitude at a frequency.

#include "engine/BiquadCoefficients.h"

#include "engine/DesignFrequency.h"
#include "engine/ElementaryFunctions.h"
#include "engine/SampleMath.h"

#include <algorithm>
#include <cmath>

namespace
{
using samplemath::twoPi;

// The frequency is clamped first, then converted to radians per sample. Example: 1000 Hz at 48000
// Hz gives 2π·1000/48000 ≈ 0.1309.
double angularFrequency (double hz, double sampleRate)
{
    return twoPi * clampDesignFrequency (hz, sampleRate) / sampleRate;
}
} // namespace

// The result is normalised by a0, so the leading denominator coefficient is an implied 1. Both
// designs share b2 = b0 and the same poles; only b0 and b1 differ between them.
BiquadCoefficients BiquadCoefficients::makePass (bool lowPass, double hz, double q, double sampleRate)
{
    const double w = angularFrequency (hz, sampleRate);
    const double cosW = elementary::cos (w);
    const double alpha = elementary::sin (w) / (2.0 * q);
    const double a0 = 1.0 + alpha;

    BiquadCoefficients c;
    if (lowPass)
    {
        c.b0 = (1.0 - cosW) / (2.0 * a0);
        c.b1 = (1.0 - cosW) / a0;
    }
    else
    {
        c.b0 = (1.0 + cosW) / (2.0 * a0);
        c.b1 = -(1.0 + cosW) / a0;
    }
    // b2 matches b0 in both the low-pass and high-pass branches.
    c.b2 = c.b0;
    c.a1 = -2.0 * cosW / a0;
    c.a2 = (1.0 - alpha) / a0;
    return c;
}

BiquadCoefficients BiquadCoefficients::makeShelf (bool highShelf, double hz, double gainDb, double sampleRate)
{
    const double w = angularFrequency (hz, sampleRate);
    const double cosW = elementary::cos (w);
    // A is the square root of the linear gain. Example: +6 dB gives 10^(6/40) ≈ 1.413.
    const double A = elementary::exp10 (gainDb / 40.0);
    // beta sets the shelf's slope from A and the frequency. The high and low branches mirror each
    // other by changing the signs of the cosine terms.
    const double beta = std::sqrt (2.0 * A) * elementary::sin (w);

    BiquadCoefficients c;
    if (highShelf)
    {
        const double a0 = (A + 1.0) - (A - 1.0) * cosW + beta;
        c.b0 = A * ((A + 1.0) + (A - 1.0) * cosW + beta) / a0;
        c.b1 = -2.0 * A * ((A - 1.0) + (A + 1.0) * cosW) / a0;
        c.b2 = A * ((A + 1.0) + (A - 1.0) * cosW - beta) / a0;
        c.a1 = 2.0 * ((A - 1.0) - (A + 1.0) * cosW) / a0;
        c.a2 = ((A + 1.0) - (A - 1.0) * cosW - beta) / a0;
    }
    else
    {
        const double a0 = (A + 1.0) + (A - 1.0) * cosW + beta;
        c.b0 = A * ((A + 1.0) - (A - 1.0) * cosW + beta) / a0;
        c.b1 = 2.0 * A * ((A - 1.0) - (A + 1.0) * cosW) / a0;
        c.b2 = A * ((A + 1.0) - (A - 1.0) * cosW - beta) / a0;
        c.a1 = -2.0 * ((A - 1.0) + (A + 1.0) * cosW) / a0;
        c.a2 = ((A + 1.0) + (A - 1.0) * cosW - beta) / a0;
    }
    return c;
}

// Unlike the other designs, this one takes w and A as already computed values, so no frequency
// clamping happens here.
BiquadCoefficients BiquadCoefficients::makePeak (double w, double A, double q)
{
    const double alpha = elementary::sin (w) / (2.0 * q);
    const double a0 = 1.0 + alpha / A;

    BiquadCoefficients c;
    c.b0 = (1.0 + alpha * A) / a0;
    c.b1 = -2.0 * elementary::cos (w) / a0;
    c.b2 = (1.0 - alpha * A) / a0;
    // A peak section's a1 equals its b1, since both are -2cos(w)/a0.
    c.a1 = c.b1;
    c.a2 = (1.0 - alpha / A) / a0;
    return c;
}

// The method evaluates the transfer function on the unit circle and returns |numerator| /
// |denominator|. The signs of the imaginary parts do not matter because only squared magnitudes
// are used. The frequency is not clamped here. At 0 Hz the result is |b0 + b1 + b2| / |1 + a1 +
// a2|.
double BiquadCoefficients::magnitudeAt (double hz, double sampleRate) const
{
    const double w = hz * twoPi / sampleRate;
    const double cos1 = elementary::cos (w), cos2 = elementary::cos (2.0 * w);
    const double sin1 = elementary::sin (w), sin2 = elementary::sin (2.0 * w);
    const double numeratorRe = b0 + b1 * cos1 + b2 * cos2;
    const double numeratorIm = b1 * sin1 + b2 * sin2;
    const double denominatorRe = 1.0 + a1 * cos1 + a2 * cos2;
    const double denominatorIm = a1 * sin1 + a2 * sin2;
    const double numerator = numeratorRe * numeratorRe + numeratorIm * numeratorIm;
    // A vanishing denominator is raised so the result stays finite.
    const double denominator = std::max (1e-300, denominatorRe * denominatorRe + denominatorIm * denominatorIm);
    return std::sqrt (numerator / denominator);
}
