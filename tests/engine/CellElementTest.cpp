// The optical element on its own: its coefficients, rest, charge and release.
#include "engine/CellElement.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
double toDb (double gain)
{
    return 20.0 * std::log10 (gain);
}

// Prepares with default GainCellParams and returns the element by value, so tests can copy it into
// identical twins.
CellElement preparedElement (double rate)
{
    CellElement element;
    element.prepare (rate, GainCellParams {});
    return element;
}

// Runs the element for a number of seconds at a constant light; returns the last gain.
double runFor (CellElement& element, double rate, double seconds, double lightDb)
{
    double gain = 1.0;
    // e.g. 0.001 s at 192 kHz gives 192 samples; zero samples returns the initial unit gain.
    const int samples = static_cast<int> (std::lround (seconds * rate));
    for (int i = 0; i < samples; ++i)
        gain = element.process (lightDb);
    return gain;
}
} // namespace

// Pins the coefficients at both rates to near full double precision. The memory charge rates scale
// as one over the rate: 0.000208730… × 176400 and 0.000191770… × 192000 both give 36.82. The
// saturation, shape exponent and knee come from the default params and are the same at both rates.
TEST (CellElement, CoefficientsAtTheUsualRates)
{
    struct Case
    {
        double rate, charge, decay, slowCharge;
        double memoryRate[3], discharge[3];
    };
    const Case cases[] = {
        { 176400.0, 0.01160382867634524, 0.0001709217752505765, 4.7240002825632565e-05,
          { 0.00020873015873015873, 9.704648526077097e-05, 0.00010893990929705215 },
          { 0.000145097472455058, 7.147111713312615e-05, 6.100004250497726e-06 } },
        { 192000.0, 0.010666064405358, 0.00015703547147782881, 4.340183589079949e-05,
          { 0.00019177083333333334, 8.916145833333333e-05, 0.00010008854166666666 },
          { 0.0001333090886562749, 6.566427952758858e-05, 5.60438029395538e-06 } },
    };
    for (const Case& c : cases)
    {
        const CellElement e = preparedElement (c.rate);
        EXPECT_NEAR (e.chargeCoefficient, c.charge, 1e-15) << c.rate;
        EXPECT_NEAR (e.decayCoefficient, c.decay, 1e-17);
        EXPECT_NEAR (e.slowChargeCoefficient, c.slowCharge, 1e-17);
        EXPECT_EQ (e.inverseSaturation, 1.0 / 40.0);
        EXPECT_EQ (e.chargeShapeExponent, 2.0);
        EXPECT_EQ (e.chargeKneeDb, 5.0);
        for (int k = 0; k < 3; ++k)
        {
            EXPECT_NEAR (e.memoryChargeRate[k], c.memoryRate[k], 1e-17);
            EXPECT_NEAR (e.memoryDischargeCoefficient[k], c.discharge[k], 1e-17);
        }
    }
}

// Light at or below 0 dB must leave the gain exactly 1 and every state exactly zero, not merely
// close to them.
TEST (CellElement, AtRestWithoutLightStaysAtUnitGain)
{
    CellElement element = preparedElement (192000.0);
    for (double light : { 0.0, -10.0, -200.0 })
        EXPECT_EQ (element.process (light), 1.0) << light;
    EXPECT_EQ (element.fast, 0.0);
    EXPECT_EQ (element.slow, 0.0);
    for (double reservoir : element.memory)
        EXPECT_EQ (reservoir, 0.0);
}

// Each run covers only the time since the previous checkpoint, for example 0.009 s (1728 samples)
// for the second, so state carries across the checkpoints.
TEST (CellElement, StepResponseFallsFastThenSlowly)
{
    constexpr double rate = 192000.0;
    CellElement element = preparedElement (rate);
    struct Checkpoint
    {
        double untilSeconds, expectedDb, tolerance;
    };
    // at 1 ms the gain still falls by about 0.02 dB per sample
    const Checkpoint checkpoints[] = { { 0.001, -12.2, 0.1 }, { 0.010, -16.1, 0.05 }, { 1.0, -17.4, 0.05 } };
    double elapsed = 0.0;
    for (const Checkpoint& c : checkpoints)
    {
        const double gain = runFor (element, rate, c.untilSeconds - elapsed, 20.0);
        elapsed = c.untilSeconds;
        EXPECT_NEAR (toDb (gain), c.expectedDb, c.tolerance) << "after " << c.untilSeconds << " s";
    }
}

// Each case starts from a fresh element. After the same 0.2 s of darkness, 2 s of 20 dB light
// leaves the gain 3.1 dB further down than 0.02 s does.
TEST (CellElement, ReleaseIsSlowerAfterLongerLight)
{
    constexpr double rate = 192000.0;
    struct Case
    {
        double lightSeconds, expectedDb;
    };
    for (const Case& c : { Case { 0.02, -2.2 }, Case { 2.0, -5.3 } })
    {
        CellElement element = preparedElement (rate);
        runFor (element, rate, c.lightSeconds, 20.0);
        EXPECT_NEAR (toDb (runFor (element, rate, 0.2, 0.0)), c.expectedDb, 0.06) << c.lightSeconds;
    }
}

// drive must match charge (light (...)) bit for bit. Both copies are scaled by 0.999 each step, so
// later steps compare them from fast values that drive alone would not produce.
TEST (CellElement, DriveAloneEqualsChargeOfItsLight)
{
    CellElement a = preparedElement (176400.0);
    CellElement b = a;
    for (int i = 0; i < 5000; ++i)
    {
        const double light = 30.0 * std::sin (0.003 * i) + 5.0;
        a.drive (light);
        b.charge (b.light (light));
        ASSERT_EQ (a.fast, b.fast);
        ASSERT_EQ (a.slow, b.slow);
        a.fast *= 0.999;
        b.fast *= 0.999;
    }
}

// The exact equalities mean 60 s of darkness must bring every state to zero and the gain to 1,
// rather than only approach them.
TEST (CellElement, DarknessReturnsToExactRest)
{
    constexpr double rate = 192000.0;
    CellElement element = preparedElement (rate);
    runFor (element, rate, 0.5, 40.0);
    EXPECT_LT (element.process (40.0), 0.1);
    EXPECT_EQ (runFor (element, rate, 60.0, 0.0), 1.0);
    EXPECT_EQ (element.fast, 0.0);
    EXPECT_EQ (element.slow, 0.0);
    for (double reservoir : element.memory)
        EXPECT_EQ (reservoir, 0.0);
}

// Two elements at different rates, lit differently (the second dark at first,
// with no conductance to share out), give in a pair what each gives alone,
// with the usual charging shape and with others, the second element's shape
// differing from the first's; the first gives them in a run of its own steps too.
TEST (CellElement, APairGivesEachElementsOwnSamples)
{
    struct Case
    {
        double shapeExponent[2], kneePower[2], kneeDb[2];
    };
    const Case cases[] = {
        { { 2.0, 2.0 }, { 4.0, 4.0 }, { 5.0, 5.0 } },
        { { 1.0, 1.5 }, { 4.0, 3.0 }, { 0.0, 5.0 } },
        { { 2.5, 2.0 }, { 2.0, 4.0 }, { 8.0, 0.0 } },
    };
    for (const Case& c : cases)
    {
        CellElement pair[2];
        const double rates[2] { 176400.0, 96000.0 };
        for (int e = 0; e < 2; ++e)
        {
            GainCellParams params;
            params.chargeShapeExponent = c.shapeExponent[e];
            params.chargeKneePower = c.kneePower[e];
            params.chargeKneeDb = c.kneeDb[e];
            pair[e].prepare (rates[e], params);
        }
        CellElement& first = pair[0];
        CellElement& second = pair[1];
        CellElement firstAlone = first;
        CellElement secondAlone = second;
        CellElement firstInSteps = first;
        constexpr int steps = 4;
        for (int block = 0; block < 4000; ++block)
        {
            // The arrays interleave the two elements: slot 2 * j + e holds step j of element e.
            double excess[steps * 2], reachable[steps * 2], reachableDb[steps * 2];
            const CellElement::LightArrays lights { excess, reachable, reachableDb };
            double gains[steps][2];
            for (int j = 0; j < steps; ++j)
            {
                const int i = block * steps + j;
                const CellElement::Light lit[2] { first.light (30.0 * std::sin (0.003 * i) + 5.0),
                                                  second.light (i < 2000 ? -10.0 : 40.0 * std::sin (0.001 * i)) };
                for (int e = 0; e < 2; ++e)
                {
                    excess[2 * j + e] = lit[e].excess;
                    reachable[2 * j + e] = lit[e].reachable;
                    reachableDb[2 * j + e] = lit[e].reachableDb;
                }
            }
            // The same lights drive three paths: the pair, first's copy through processSteps, and
            // each lone copy sample by sample through process. Every path must reproduce the lone
            // gains exactly.
            CellElement::processPair (first, second, lights, steps, gains);
            double stepGains[steps][2];
            firstInSteps.processSteps (lights, steps, 2, stepGains);
            for (int j = 0; j < steps; ++j)
            {
                ASSERT_EQ (gains[j][0], firstAlone.process (lights[2 * j])) << c.shapeExponent[0] << ", block " << block;
                ASSERT_EQ (stepGains[j][0], gains[j][0]) << c.shapeExponent[0] << ", block " << block;
                // Both columns of stepGains must equal the pair's first gain.
                ASSERT_EQ (stepGains[j][1], gains[j][0]) << c.shapeExponent[0] << ", block " << block;
                ASSERT_EQ (gains[j][1], secondAlone.process (lights[2 * j + 1])) << c.shapeExponent[0] << ", block " << block;
            }
        }
        // The final states must also match; for the stepped copy only fast and memory[2] are
        // compared.
        for (int k = 0; k < 3; ++k)
        {
            EXPECT_EQ (first.memory[k], firstAlone.memory[k]);
            EXPECT_EQ (second.memory[k], secondAlone.memory[k]);
        }
        EXPECT_EQ (firstInSteps.fast, firstAlone.fast);
        EXPECT_EQ (firstInSteps.memory[2], firstAlone.memory[2]);
        EXPECT_EQ (first.fast, firstAlone.fast);
        EXPECT_EQ (second.fast, secondAlone.fast);
        EXPECT_EQ (first.slow, firstAlone.slow);
        EXPECT_EQ (second.slow, secondAlone.slow);
    }
}

// The fast conductance's charging step in the lanes of a pair gives each lane
// the scalar step's bits wherever its light reaches beyond it, at the usual
// charging shape and at others; the two lanes charge from their own
// conductances by their own lights, the second from far below the first and
// at times dark or beyond its light.
TEST (CellElement, ThePairedFastChargeGivesEachLaneTheScalarStep)
{
    struct Case
    {
        double shapeExponent, kneePower, kneeDb;
    };
    for (const Case& c : { Case { 2.0, 4.0, 5.0 }, Case { 1.0, 3.0, 5.0 }, Case { 2.5, 4.0, 0.0 } })
    {
        GainCellParams params;
        params.chargeShapeExponent = c.shapeExponent;
        params.chargeKneePower = c.kneePower;
        params.chargeKneeDb = c.kneeDb;
        CellElement element;
        element.prepare (192000.0, params);
        int charged[2] {};
        for (int i = 0; i < 20000; ++i)
        {
            const CellElement::Light lit[2] { element.light (30.0 * std::sin (0.003 * i) + 5.0),
                                              element.light (i % 7 == 0 ? -10.0 : 45.0 * std::sin (0.0011 * i)) };
            // from[0] = 0.4 × reachable × (1 + sin) stays between 0 and 0.8 × reachable, so lane 0
            // charges wherever its light is above zero. from[1] ramps by 0.001 per step, e.g. i =
            // 1234 gives 0.234.
            const double from[2] { 0.4 * lit[0].reachable * (1.0 + std::sin (0.0007 * i)), 1e-3 * (i % 1000) };
            const elementary::Pair paired =
                element.fastAfterCharge (elementary::Pair { from[0], from[1] }, elementary::Pair { lit[0].reachableDb, lit[1].reachableDb });
            // Only lanes whose reachable value exceeds their starting conductance are compared
            // with the scalar step; the other lanes are not checked.
            for (int e = 0; e < 2; ++e)
                if (lit[e].reachable > from[e])
                {
                    ASSERT_EQ (paired[e], element.fastAfterCharge (from[e], lit[e].reachableDb))
                        << c.shapeExponent << ", lane " << e << ", step " << i;
                    ++charged[e];
                }
        }
        // The minimum counts keep the comparison meaningful: at least 10000 and 5000 of the 20000
        // steps must charge.
        EXPECT_GT (charged[0], 10000) << c.shapeExponent;
        EXPECT_GT (charged[1], 5000) << c.shapeExponent;
    }
}
