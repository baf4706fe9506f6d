// The K-weighting sections Level Match measures through, at every rate.
#include "engine/Biquad.h"
#include "engine/SampleMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

namespace
{
using samplemath::pi;

double magnitudeAt (const BiquadCoefficients& c, double hz, double fs)
{
    const std::complex<double> z1 = std::polar (1.0, -2.0 * pi * hz / fs);
    const std::complex<double> z2 = z1 * z1;
    return std::abs ((c.b0 + c.b1 * z1 + c.b2 * z2) / (1.0 + c.a1 * z1 + c.a2 * z2));
}
} // namespace

// The coefficients tabulated in ITU-R BS.1770 for 48 kHz.
TEST (KWeighting, ReproducesThePublishedCoefficientsAt48kHz)
{
    const auto shelf = makeKWeightingShelf (48000.0);
    EXPECT_NEAR (shelf.b0, 1.53512485958697, 1e-12);
    EXPECT_NEAR (shelf.b1, -2.69169618940638, 1e-12);
    EXPECT_NEAR (shelf.b2, 1.19839281085285, 1e-12);
    EXPECT_NEAR (shelf.a1, -1.69065929318241, 1e-12);
    EXPECT_NEAR (shelf.a2, 0.73248077421585, 1e-12);

    const auto highPass = makeKWeightingHighPass (48000.0);
    EXPECT_EQ (highPass.b0, 1.0);
    EXPECT_EQ (highPass.b1, -2.0);
    EXPECT_EQ (highPass.b2, 1.0);
    EXPECT_NEAR (highPass.a1, -1.99004745483398, 1e-12);
    EXPECT_NEAR (highPass.a2, 0.99007225036621, 1e-12);
}

// The same analogue prototypes at every rate: about +0.69 dB at 997 Hz (the
// offset BS.1770 removes), 3.3 dB more in the treble and a steep cut below 40 Hz.
TEST (KWeighting, ResponseIsTheSameAnaloguePrototypeAtEveryRate)
{
    for (double fs : { 44100.0, 48000.0, 88200.0, 96000.0, 192000.0 })
    {
        const auto shelf = makeKWeightingShelf (fs);
        const auto highPass = makeKWeightingHighPass (fs);
        const auto db = [&] (double hz) {
            return 20.0 * std::log10 (magnitudeAt (shelf, hz, fs) * magnitudeAt (highPass, hz, fs));
        };
        EXPECT_NEAR (db (997.0), 0.691, 0.04) << fs;
        EXPECT_NEAR (db (10000.0) - db (997.0), 3.3, 0.1) << fs;
        EXPECT_LT (db (20.0), -10.0) << fs;
    }
}

TEST (KWeighting, BiquadRunsTransposedDirectFormTwoAndClears)
{
    Biquad unit;
    EXPECT_EQ (unit.process (0.75), 0.75);

    Biquad b;
    b.coefficients = { 0.5, 0.25, 0.125, -0.5, 0.25 };
    // Impulse response by the difference equation y = b0 x + b1 x1 + b2 x2 - a1 y1 - a2 y2.
    const double expected[] { 0.5, 0.25 + 0.25, 0.125 + 0.25 - 0.125 };
    EXPECT_DOUBLE_EQ (b.process (1.0), expected[0]);
    EXPECT_DOUBLE_EQ (b.process (0.0), expected[1]);
    EXPECT_DOUBLE_EQ (b.process (0.0), expected[2]);
    b.clear();
    EXPECT_EQ (b.state.s1, 0.0);
    EXPECT_EQ (b.state.s2, 0.0);
    EXPECT_EQ (b.process (1.0), 0.5);
}
