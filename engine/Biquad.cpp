// The K-weighting sections that Level Match measures through.

#include "engine/Biquad.h"

#include "engine/ElementaryFunctions.h"

#include <cmath>

BiquadCoefficients makeKWeightingShelf (double sampleRate)
{
    const double K = elementary::tan (5284.078578647628 / sampleRate);
    const double Vh = elementary::exp10 (0.19999219269866736);
    const double Vb = elementary::pow (Vh, 0.4996667741545416);
    const double Q = 0.7071752369554196;
    const double a0 = 1.0 + K / Q + K * K;

    BiquadCoefficients c;
    c.b0 = (Vh + Vb * K / Q + K * K) / a0;
    c.b1 = 2.0 * (K * K - Vh) / a0;
    c.b2 = (Vh - Vb * K / Q + K * K) / a0;
    c.a1 = 2.0 * (K * K - 1.0) / a0;
    c.a2 = (1.0 - K / Q + K * K) / a0;
    return c;
}

BiquadCoefficients makeKWeightingHighPass (double sampleRate)
{
    const double K = elementary::tan (119.8061151453059 / sampleRate);
    const double Q = 0.5003270373238773;
    const double a0 = 1.0 + K / Q + K * K;

    // The numerator stays unnormalised, as in the published filter. Its small
    // passband offset (a few hundredths of a decibel at high rates) is the
    // same for the dry and the processed signal and cancels in their ratio.
    BiquadCoefficients c;
    c.b0 = 1.0;
    c.b1 = -2.0;
    c.b2 = 1.0;
    c.a1 = 2.0 * (K * K - 1.0) / a0;
    c.a2 = (1.0 - K / Q + K * K) / a0;
    return c;
}
