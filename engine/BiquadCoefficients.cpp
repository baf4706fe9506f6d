#include "engine/BiquadCoefficients.h"

#include "engine/DesignFrequency.h"

#include <cmath>

namespace
{
constexpr double twoPi = 6.283185307179586476925286766559;

double angularFrequency (double hz, double sampleRate)
{
    return twoPi * clampDesignFrequency (hz, sampleRate) / sampleRate;
}
} // namespace

BiquadCoefficients BiquadCoefficients::makePass (bool lowPass, double hz, double q, double sampleRate)
{
    const double w = angularFrequency (hz, sampleRate);
    const double cosW = std::cos (w);
    const double alpha = std::sin (w) / (2.0 * q);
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
    c.b2 = c.b0;
    c.a1 = -2.0 * cosW / a0;
    c.a2 = (1.0 - alpha) / a0;
    return c;
}

BiquadCoefficients BiquadCoefficients::makeShelf (bool highShelf, double hz, double gainDb, double sampleRate)
{
    const double w = angularFrequency (hz, sampleRate);
    const double cosW = std::cos (w);
    const double A = std::pow (10.0, gainDb / 40.0);
    const double beta = std::sqrt (2.0 * A) * std::sin (w);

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

BiquadCoefficients BiquadCoefficients::makePeak (double w, double A, double q)
{
    const double alpha = std::sin (w) / (2.0 * q);
    const double a0 = 1.0 + alpha / A;

    BiquadCoefficients c;
    c.b0 = (1.0 + alpha * A) / a0;
    c.b1 = -2.0 * std::cos (w) / a0;
    c.b2 = (1.0 - alpha * A) / a0;
    c.a1 = c.b1;
    c.a2 = (1.0 - alpha / A) / a0;
    return c;
}
