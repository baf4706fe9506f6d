// The cell's numeric pieces: the power approximation, the knee, the dB tables and the drive-term filter.
#include "engine/CellMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

// Each result is compared with EXPECT_EQ, so fastPow must reproduce these values bit for bit. That
// includes the exact 0.0 expected for a base below the smallest normal float, for a zero base and
// for a negative base.
TEST (FastPow, MatchesItsCheckValues)
{
    struct Case
    {
        double base, exponent, expected;
    };
    const Case cases[] = {
        { 2.0, 0.5, 1.4142135381698608 },
        { 2.0, -1.0, 0.5 },
        { 0.5, 2.0, 0.25 },
        { 1e-40, 2.0, 0.0 },                 // below the smallest normal float
        { 0.0, 0.5, 0.0 },
        { -4.0, 0.5, 0.0 },
        { 1e30, 10.0, 8.507059173023462e37 }, // exponent clamped at 126
        { 1e54, -0.375, 3.552713678800501e-15 }, // beyond float range: 2^(128 * -0.375)
    };
    for (const Case& c : cases)
        EXPECT_EQ (fastPow (c.base, c.exponent), c.expected) << c.base << " ^ " << c.exponent;
    // A NaN base must also give exactly 0.0 rather than propagating the NaN.
    EXPECT_EQ (fastPow (std::numeric_limits<double>::quiet_NaN(), 2.0), 0.0);
}

TEST (FastPow, UnitBaseAndZeroExponentAreExact)
{
    for (double e : { -100.0, -3.7, -0.65, 0.0, 0.375, 2.0, 41.0 })
        EXPECT_EQ (fastPow (1.0, e), 1.0) << e;
    for (double b : { 1.1754944e-38, 1e-20, 0.3, 1.0, 7.5, 1e20, 3e38 })
        EXPECT_EQ (fastPow (b, 0.0), 1.0) << b;
}

TEST (FastPow, StaysCloseToPowAndFinite)
{
    // The base grows by a factor of 3.7 per step from 1e-30 to 1e30, so every decade of that range
    // is visited. Each of the four exponents is tried at each base.
    for (double b = 1e-30; b < 1e30; b *= 3.7)
        for (double e : { -0.375, -0.46875, 0.65, 1.5 })
        {
            const double result = fastPow (b, e);
            // Every result must be finite, including those whose exact value overflows or
            // underflows a float.
            ASSERT_TRUE (std::isfinite (result));
            const double exact = std::pow (b, e);
            // the error grows with |log2 result| through the single-precision product
            if (exact > 1e-37 && exact < 1e37)
                EXPECT_NEAR (result / exact, 1.0, 1e-5) << b << " ^ " << e;
        }
}

TEST (KneeShape, PassesSmallSignalsAndCompressesByTheRatio)
{
    const double threshold = 0.5;
    // With a threshold of 0.5 the first argument is 2. The second argument is -(1 - 1/4) / 2 =
    // -0.375, which matches the 4:1 behaviour checked below.
    const KneeShape knee { 1.0 / threshold, -(1.0 - 1.0 / 4.0) / 2.0, 2.0 };
    EXPECT_EQ (knee.evaluate (0.0), 1.0);
    EXPECT_EQ (knee.evaluate (1e-13), 1.0);
    EXPECT_NEAR (knee.evaluate (0.001), 1.0, 2e-6);
    // far above the threshold 12 dB more input gives 3 dB more output
    const double low = 100.0 * knee.evaluate (100.0);
    // 3.981071705534973 is the linear factor for +12 dB. A 4:1 compression must turn that into +3
    // dB of output.
    const double high = 100.0 * 3.981071705534973 * knee.evaluate (100.0 * 3.981071705534973);
    EXPECT_NEAR (20.0 * std::log10 (high / low), 3.0, 0.01);
    // Only the magnitude of the sample matters, so -3 and 3 give the same value.
    EXPECT_EQ (knee.evaluate (-3.0), knee.evaluate (3.0));

    const KneeShape cubic { 1.0, -0.5, 3.0 };
    EXPECT_NEAR (cubic.evaluate (2.0), 1.0 / 3.0, 1e-6);
}

TEST (LookupDbTable, InterpolatesInHalfDecibelSteps)
{
    float table[189];
    // Entry k holds 1 + 0.25 k, so any interpolated value is easy to predict. From the cases,
    // entry 0 sits at -56 dB and entries lie 0.5 dB apart. This places 0 dB at entry 112 and 38 dB
    // at entry 188. For example, 0.2 dB is 0.4 of the way from entry 112 to 113, giving table[112]
    // + 0.4 × 0.25.
    for (int k = 0; k < 189; ++k)
        table[k] = 1.0f + 0.25f * k;

    struct Case
    {
        double dB;
        float expected;
    };
    const Case cases[] = {
        { -80.0, 0.0f }, { -56.0, 0.0f },              // zero, not entry 0
        { -55.75, 0.5f * (table[0] + table[1]) },       // mean of entries 0 and 1
        { -55.5, table[1] }, { 0.0, table[112] }, { 0.2, table[112] + 0.4f * 0.25f },
        { 38.0, table[188] }, { 120.0, table[188] },
        { std::numeric_limits<double>::quiet_NaN(), 0.0f },
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ (lookupDbTable (table, c.dB, 189), c.expected) << c.dB;
}

TEST (DriveFilter, ConstantInputDiesAway)
{
    for (int highOrder : { 1, 2, 4 })
    {
        // A constant 0.7 fed for 200000 samples must decay below 1e-12 for each highOrder value.
        // The filter therefore passes no steady level.
        DriveFilter filter;
        double last = 1.0;
        for (int i = 0; i < 200000; ++i)
            last = filter.process (0.7, 0.0049, 0.048, 2, highOrder);
        EXPECT_LT (last, 1e-12) << highOrder;
    }
}

TEST (DriveFilter, RespondsToAMidBandSineAndClears)
{
    DriveFilter filter;
    double peak = 0.0;
    for (int i = 0; i < 20000; ++i)
        peak = std::max (peak, filter.process (std::sin (0.02 * i), 0.0049, 0.048, 2, 2));
    EXPECT_GT (peak, 0.01);
    filter.clear();
    for (double s : filter.lowPass)
        EXPECT_EQ (s, 0.0);
    for (double s : filter.highPass)
        EXPECT_EQ (s, 0.0);
}
