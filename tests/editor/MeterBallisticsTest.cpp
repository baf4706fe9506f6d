// The VU needles' motion and targets, on exact time steps.
#include "editor/MeterBallistics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace MeterBallistics;

namespace
{
// 180 divided by pi.
constexpr double degreesPerRadian = 57.29577951308232;

// Runs the needle towards target in 1 ms steps for the given time.
void runFor (Needle& needle, double target, double seconds)
{
    // Two seconds become 2000 steps of 1 ms. lround, rather than truncation, keeps a quotient such
    // as 299.999... from losing a step.
    const int steps = (int) std::lround (seconds / 0.001);
    for (int i = 0; i < steps; ++i)
        springStep (needle, target, 0.001);
}
} // namespace

TEST (MeterBallistics, OneSpringStepMovesVelocityFirstThenPosition)
{
    Needle needle { 0.25, 0.5 };
    springStep (needle, 0.75, 0.01);
    // The velocity adds the pull towards the target minus damping on the old velocity, and the
    // position then moves with the new velocity. Here v = 0.5 + (86.145938 - 10.5099882) * 0.01 ≈
    // 1.25636, and the position becomes ≈ 0.26256.
    const double v = 0.5 + ((0.75 - 0.25) * 172.291876 - 0.5 * 21.0199764) * 0.01;
    EXPECT_DOUBLE_EQ (needle.velocity, v);
    EXPECT_DOUBLE_EQ (needle.position, 0.25 + v * 0.01);
}

TEST (MeterBallistics, AStepReachesNinetyNinePercentInAboutAThirdOfASecondWithSlightOvershoot)
{
    Needle needle;
    double reached = -1.0, peak = 0.0;
    // A default needle follows a step to 0.5 for 2 s in 1 ms steps.
    for (int ms = 1; ms <= 2000; ++ms)
    {
        springStep (needle, 0.5, 0.001);
        peak = std::max (peak, needle.position);
        // 99 % of the step is 0.495; reached keeps the first millisecond at which it is met.
        if (reached < 0.0 && needle.position >= 0.99 * 0.5)
            reached = ms * 0.001;
    }
    EXPECT_NEAR (reached, 0.30, 0.02);
    // The overshoot, relative to the step, must be about 1.4 %.
    EXPECT_NEAR ((peak - 0.5) / 0.5, 0.014, 0.003);
    EXPECT_NEAR (needle.position, 0.5, 1e-6);
}

TEST (MeterBallistics, TickJitterBarelyChangesTheMotion)
{
    Needle steady, jittered;
    // These ticks average 0.016 s, so 60 of them add up to 0.96 s, the same total as 60 steady
    // ticks.
    const double ticks[] { 0.016, 0.013, 0.019, 0.015, 0.017 };
    for (int i = 0; i < 60; ++i)
    {
        advance (steady, 0.5, 0.016, subStepCount (0.016));
        const double dt = ticks[i % 5];
        advance (jittered, 0.5, dt, subStepCount (dt));
    }
    EXPECT_NEAR (steady.position, jittered.position, 0.01);
}

TEST (MeterBallistics, TickLengthsBecomeSubStepsOfAboutOneMillisecond)
{
    struct Case
    {
        double dt;
        double clamped;
        int subSteps;
    };
    // Tick lengths are clamped to 0 to 0.1 s and split into the ceiling of their milliseconds,
    // with at least one sub-step. So 0.0161 needs 17 sub-steps, 0.25 clamps to 0.1 and gives 100,
    // and 0 or less gives 1.
    const Case cases[] {
        { 0.016, 0.016, 16 }, { 0.0161, 0.0161, 17 }, { 0.25, 0.1, 100 }, { 0.0, 0.0, 1 }, { -0.5, 0.0, 1 },
    };
    for (const auto& c : cases)
    {
        EXPECT_DOUBLE_EQ (clampTickSeconds (c.dt), c.clamped) << c.dt;
        EXPECT_EQ (subStepCount (clampTickSeconds (c.dt)), c.subSteps) << c.dt;
    }
}

TEST (MeterBallistics, AZeroLengthTickLeavesTheNeedleWhereItIs)
{
    Needle needle { 0.3, 0.7 };
    advance (needle, 1.0, 0.0, subStepCount (0.0));
    // Exact equality: a zero-length sub-step changes neither position nor velocity.
    EXPECT_EQ (needle.position, 0.3);
    EXPECT_EQ (needle.velocity, 0.7);
}

TEST (MeterBallistics, TheUpperStopParksTheNeedleAndReleasesItAtOnce)
{
    Needle needle;
    // A target of 3.0 lies beyond the upper stop, and 2 s is long enough for the needle to settle
    // there.
    runFor (needle, 3.0, 2.0);
    EXPECT_EQ (needle.position, upperStop);
    EXPECT_EQ (needle.velocity, 0.0);

    double lowest = needle.position;
    for (int ms = 0; ms < 2000; ++ms)
    {
        springStep (needle, 0.0, 0.001);
        lowest = std::min (lowest, needle.position);
        // The first step back already leaves the stop, so the needle never sticks there.
        if (ms == 0)
            EXPECT_LT (needle.position, upperStop);
    }
    // The swing back to 0 undershoots to about -0.015 but stays above the lower stop.
    EXPECT_NEAR (lowest, -0.015, 0.002);
    EXPECT_GT (lowest, lowerStop);
}

TEST (MeterBallistics, TargetsFollowTheMeterMode)
{
    struct Case
    {
        const char* name;
        int mode;
        float grDb;
        double level;
        double target;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // In mode 0, each 20 dB of reduction divides the target of 0.70795 by ten, and a reduction
    // that is not a number shows as none. In modes 1 and 2 the same mean gives targets about 6 dB
    // apart (0.62459 against 0.31304). A zero or NaN level rests at 0, and the -18 dBFS case lands
    // on 0.70795.
    const Case cases[] {
        { "no reduction rests on 0 dB", 0, 0.0f, 0.0, 0.70795 },
        { "20 dB sits on the -20 mark", 0, 20.0f, 0.0, 0.070795 },
        { "40 dB falls below the scale", 0, 40.0f, 0.0, 0.0070795 },
        { "a reduction not finite shows none", 0, std::numeric_limits<float>::quiet_NaN(), 0.0, 0.70795 },
        { "+4 with a mean of 0.1", 1, 0.0f, 0.1, 0.62459 },
        { "+10 with a mean of 0.1", 2, 0.0f, 0.1, 0.31304 },
        { "+4 at -18 dBFS peak sits on 0", 1, 0.0f, std::pow (10.0, -18.0 / 20.0) / 1.1107, 0.70795 },
        { "silence rests the output needle", 1, 0.0f, 0.0, 0.0 },
        { "a level not a number rests it too", 2, 0.0f, nan, 0.0 },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (meterTarget (c.mode, c.grDb, c.level), c.target, 1e-4) << c.name;
}

TEST (MeterBallistics, MeanLevelNeedsSamplesAndAFiniteSum)
{
    double level = 0.25;
    // The first argument is a sum and the second a count. A zero count, or a sum that is infinite
    // or NaN, returns false and leaves level untouched.
    EXPECT_FALSE (meanLevelOf (3.0f, 0.0f, level));
    EXPECT_FALSE (meanLevelOf (std::numeric_limits<float>::infinity(), 10.0f, level));
    EXPECT_FALSE (meanLevelOf (std::numeric_limits<float>::quiet_NaN(), 10.0f, level));
    EXPECT_EQ (level, 0.25);

    EXPECT_TRUE (meanLevelOf (1.0f, 3.0f, level));
    // The division is done in float and widened afterwards, so the result equals (double) (1.0f /
    // 3.0f) exactly.
    EXPECT_EQ (level, (double) (1.0f / 3.0f));
}

TEST (MeterBallistics, ScaleMarksSitAtTheirAngles)
{
    struct Case
    {
        double db;
        double degrees;
    };
    // Each scale mark from -20 to +3 dB maps to a pinned angle, checked within 0.01 degree; -3
    // lies at 0.12 degrees and 0 at 20.50.
    const Case cases[] {
        { -20, -42.32 }, { -10, -27.23 }, { -7, -18.12 }, { -5, -10.05 }, { -3, 0.12 }, { -2, 6.15 },
        { -1, 12.91 },   { 0, 20.50 },    { 1, 29.02 },   { 2, 38.58 },   { 3, 49.30 },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (needleAngle (scalePosition (c.db)) * degreesPerRadian, c.degrees, 0.01) << c.db;

    // The stops lie beyond both ends of the scale, at -51.27 and 55.22 degrees.
    EXPECT_NEAR (needleAngle (lowerStop) * degreesPerRadian, -51.27, 0.01);
    EXPECT_NEAR (needleAngle (upperStop) * degreesPerRadian, 55.22, 0.01);
}
