/*
 * Checks how GainCell turns its settings into targets and how prepare and reset set up its state,
 * reading the cell's fields directly after each call. The helpers build cells with setParameters
 * alone and never call prepare, so the reduction, distortion and output-gain targets they read are
 * set by setParameters on its own. The tests that call prepare pass a placeholder calibration
 * built here. The points covered are the table mappings and their clamps, the continuity and
 * segment shapes of the gain curve, the mode and activity targets, latency and oversampling factor
 * per host rate, the rate-dependent coefficients, the channel clamp, the calibration copy and what
 * reset leaves behind.
 */
#include "engine/GainCell.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace
{
double toDb (double gain)
{
    // Zero gives minus infinity, so this is only used on gains the table keeps above zero.
    return 20.0 * std::log10 (gain);
}

// A calibration that is not built, for tests that do not depend on its tables.
CellCalibration placeholderCalibration()
{
    // The tables rise in steps of 0.25 (entry 4 holds 1.0), so every entry differs and a copy that
    // moves or drops one fails the byte comparison in PrepareCopiesAGivenCalibrationBitForBit.
    CellCalibration c;
    c.detectorPeakDb = 1.3;
    for (int k = 0; k < CellCalibration::tableSize; ++k)
        c.compressTable[k] = c.limitTable[k] = 0.25f * k;
    return c;
}

GainCell cellWith (const ChannelSettings& settings)
{
    // No prepare follows, so the targets read from this cell come from setParameters alone.
    GainCell cell;
    cell.setParameters (settings, true);
    return cell;
}

double reductionGainFor (double reduction)
{
    return cellWith ({ reduction, 0.5, false }).reductionGainTarget;
}

double distortionFor (double reduction)
{
    return cellWith ({ reduction, 0.5, false }).distortionTarget;
}
} // namespace

TEST (GainCell, ReductionMapsThroughItsTable)
{
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    // Zero, negative and NaN reductions all give a target of exactly 0, not a small value.
    EXPECT_EQ (reductionGainFor (0.0), 0.0);
    EXPECT_EQ (reductionGainFor (-0.3), 0.0);
    EXPECT_EQ (reductionGainFor (nan), 0.0);
    EXPECT_NEAR (reductionGainFor (0.01), 2.268323199347899e-05, 1e-18);
    EXPECT_NEAR (reductionGainFor (0.025), std::pow (10.0, -84.92710113525390625 / 20.0), 1e-18);
    EXPECT_NEAR (reductionGainFor (1.0), 1.0011519555124058, 1e-15);
    // Reductions above 1 clamp to the value at 1.
    EXPECT_EQ (reductionGainFor (3.0), reductionGainFor (1.0));

    struct Case
    {
        double reduction, expectedDb;
    };
    // In dB, -24.08 at 0.5 is a gain of about 0.0625.
    for (const Case& c : { Case { 0.1, -57.9271 }, Case { 0.277466, -36.0419 }, Case { 0.5, -24.08 } })
        EXPECT_NEAR (toDb (reductionGainFor (c.reduction)), c.expectedDb, 1e-4) << c.reduction;
}

TEST (GainCell, ReductionGainRisesContinuously)
{
    double previous = 0.0;
    // 4000 steps of 0.00025 across 0 to 1: each gain may fall no more than 0.01% below the last
    // and rise less than 2% plus 1e-6, which rules out jumps; the 1e-6 lets the first steps leave
    // 0.
    for (int step = 1; step <= 4000; ++step)
    {
        const double gain = reductionGainFor (step / 4000.0);
        EXPECT_GE (gain, previous * 0.9999) << step;
        EXPECT_LT (gain, previous * 1.02 + 1e-6) << step;
        previous = gain;
    }
}

TEST (GainCell, DistortionTargetFollowsItsTables)
{
    struct Case
    {
        double reduction, expected, tolerance;
    };
    // -1 gives the same value as 0, and 2 the same as 1, so the table clamps at both ends.
    const Case cases[] = {
        { 0.0, 0.0006000005, 1e-10 }, { -1.0, 0.0006000005, 1e-10 }, { 0.277466, 0.010689954, 1e-8 },
        { 0.5, 0.0316126, 1e-7 },     { 1.0, 9.44197, 1e-5 },         { 2.0, 9.44197, 1e-5 },
    };
    for (const Case& c : cases)
        EXPECT_NEAR (distortionFor (c.reduction), c.expected, c.tolerance) << c.reduction;
}

TEST (GainCell, GainMapsThroughItsTable)
{
    struct Case
    {
        double gain, expectedDb;
    };
    // 7.0 gives the same dB as 1.0, so gains clamp at the top of the table.
    const Case cases[] = { { 0.1, -21.9481 }, { 0.25, 1.0003 }, { 0.321869, 5.6155 }, { 0.5, 14.5012 }, { 1.0, 37.7061 }, { 7.0, 37.7061 } };
    for (const Case& c : cases)
        EXPECT_NEAR (toDb (GainCell::outputGainFor (c.gain)), c.expectedDb, 1e-4) << c.gain;

    // 0.09 already gives 0 while 0.0999 gives about 0.0791, close to the roughly 0.0799 that the
    // 0.1 entry (-21.9481 dB) stands for.
    for (double silent : { 0.0, 0.05, 0.09, -1.0, std::numeric_limits<double>::quiet_NaN() })
        EXPECT_EQ (GainCell::outputGainFor (silent), 0.0) << silent;
    EXPECT_NEAR (GainCell::outputGainFor (0.0999), 0.07910979, 1e-8);
    EXPECT_NEAR (GainCell::outputGainFor (0.321869), 1.90887, 1e-5);
}

TEST (GainCell, SegmentsBetweenSteeperAndFlatterNeighboursFollowTheNeighbours)
{
    // Segments whose midpoint in dB strays more than 1e-3 from the mean of their ends; every other
    // segment must be straight in dB to within 1e-9.
    const int bent[] = { 14, 18, 23, 32, 36, 45, 54, 63, 67, 72, 81, 85, 90, 94 };
    // Segment i covers inputs i/100 to (i+1)/100, so i = 14 is probed at 0.145; reading
    // gainTable[i + 1] up to i = 99 needs at least 101 entries.
    for (int i = 10; i < 100; ++i)
    {
        const double a = GainCell::gainTable[i];
        const double b = GainCell::gainTable[i + 1];
        const double midDb = toDb (GainCell::outputGainFor ((i + 0.5) / 100.0));
        const bool isBent = std::find (std::begin (bent), std::end (bent), i) != std::end (bent);
        if (isBent)
            EXPECT_GT (std::fabs (midDb - 0.5 * (a + b)), 1e-3) << "segment " << i;
        else
            EXPECT_NEAR (midDb, 0.5 * (a + b), 1e-9) << "segment " << i;
        // both ends meet the table whatever the segment's shape
        EXPECT_NEAR (toDb (GainCell::outputGainFor ((i + 1e-9) / 100.0)), a, 1e-5) << i;
        EXPECT_NEAR (toDb (GainCell::outputGainFor ((i + 1 - 1e-9) / 100.0)), b, 1e-5) << i;
    }
}

TEST (GainCell, ModeAndActivitySetTheirTargets)
{
    GainCell cell;
    // The limit flag drives limitMixTarget and the activity flag drives activeMixTarget, each to 0
    // or 1.
    cell.setParameters ({ 0.3, 0.3, true }, false);
    EXPECT_EQ (cell.limitMixTarget, 1.0);
    EXPECT_EQ (cell.activeMixTarget, 0.0);
    cell.setParameters ({ 0.3, 0.3, false }, true);
    EXPECT_EQ (cell.limitMixTarget, 0.0);
    EXPECT_EQ (cell.activeMixTarget, 1.0);
}

TEST (GainCell, LatencyDependsOnTheHostRate)
{
    struct Case
    {
        double rate;
        int latency, factor;
    };
    // Rates below 64000 run fourfold with 29 samples of latency and rates from 64000 up run
    // twofold with 23, the same impulse delays the half-band tests measure for the two chains.
    const Case cases[] = { { 44100.0, 29, 4 }, { 48000.0, 29, 4 }, { 63999.0, 29, 4 }, { 64000.0, 23, 2 },
                           { 88200.0, 23, 2 }, { 96000.0, 23, 2 }, { 192000.0, 23, 2 } };
    const CellCalibration calibration = placeholderCalibration();
    for (const Case& c : cases)
    {
        GainCell cell;
        cell.prepare (c.rate, 2, &calibration);
        EXPECT_EQ (cell.latency, c.latency) << c.rate;
        EXPECT_EQ (cell.oversamplingFactor, c.factor) << c.rate;
    }
}

TEST (GainCell, PrepareSetsTheRateDependentCoefficients)
{
    const CellCalibration calibration = placeholderCalibration();
    GainCell at48, at96;
    at48.prepare (48000.0, 1, &calibration);
    at96.prepare (96000.0, 1, &calibration);

    // The ramp coefficient roughly halves from 48 to 96 kHz, and the warm-up is 960 samples at 48
    // kHz (20 ms) against 1920 at 96 kHz; the detector coefficients stay the same at both rates.
    EXPECT_NEAR (at48.rampCoefficient, 0.0010411243202754772, 1e-17);
    EXPECT_NEAR (at48.outputDcPole, 0.9996728043054414, 1e-15);
    EXPECT_EQ (at48.pathWarmupSamples, 960);
    EXPECT_NEAR (at48.detectorDcCoefficient, 5.726697626518007e-05, 1e-18);
    EXPECT_NEAR (at48.detectorLowCoefficient, 0.009320204724139636, 1e-17);

    EXPECT_NEAR (at96.rampCoefficient, 0.0005206977231971832, 1e-17);
    EXPECT_EQ (at96.pathWarmupSamples, 1920);
    EXPECT_EQ (at96.detectorDcCoefficient, at48.detectorDcCoefficient);
    EXPECT_EQ (at96.detectorLowCoefficient, at48.detectorLowCoefficient);
}

TEST (GainCell, PrepareClampsTheChannelCount)
{
    const CellCalibration calibration = placeholderCalibration();
    struct Case
    {
        int requested, expected;
    };
    // Counts below 1 become 1 and counts above 2 become 2.
    for (const Case& c : { Case { 0, 1 }, Case { 1, 1 }, Case { 2, 2 }, Case { 6, 2 }, Case { -3, 1 } })
    {
        GainCell cell;
        cell.prepare (48000.0, c.requested, &calibration);
        EXPECT_EQ (cell.numChannels, c.expected) << c.requested;
    }
}

TEST (GainCell, PrepareCopiesAGivenCalibrationBitForBit)
{
    const CellCalibration calibration = placeholderCalibration();
    GainCell cell;
    cell.prepare (44100.0, 2, &calibration);
    EXPECT_EQ (std::memcmp (cell.calibration.compressTable, calibration.compressTable, sizeof calibration.compressTable), 0);
    EXPECT_EQ (std::memcmp (cell.calibration.limitTable, calibration.limitTable, sizeof calibration.limitTable), 0);
    EXPECT_EQ (cell.calibration.detectorPeakDb, calibration.detectorPeakDb);
}

TEST (GainCell, AfterPrepareTheSmoothedValuesSitAtTheirTargets)
{
    const CellCalibration calibration = placeholderCalibration();
    GainCell cell;
    // setParameters comes before prepare, and prepare snaps each smoothed value to its target;
    // limitMix 1 and activeMix 0 follow from the limit flag being on and the cell being inactive.
    cell.setParameters ({ 0.6, 0.7, true }, false);
    cell.prepare (48000.0, 2, &calibration);
    EXPECT_EQ (cell.reductionGain, cell.reductionGainTarget);
    EXPECT_EQ (cell.distortion, cell.distortionTarget);
    EXPECT_EQ (cell.outputGain, cell.outputGainTarget);
    EXPECT_EQ (cell.limitMix, 1.0);
    EXPECT_EQ (cell.activeMix, 0.0);
    EXPECT_EQ (cell.meterGain, 1.0);
}

TEST (GainCell, ResetClearsStateAndDryDelay)
{
    const CellCalibration calibration = placeholderCalibration();
    GainCell cell;
    cell.setParameters ({ 0.8, 0.3, false }, true);
    cell.prepare (48000.0, 1, &calibration);
    float buffer[256];
    for (int i = 0; i < 256; ++i)
        buffer[i] = 0.5f * std::sin (0.13f * i);
    float* channels[] = { buffer };
    cell.process (channels, 256, nullptr);
    ASSERT_GT (cell.elements[0].fast, 0.0);

    cell.reset();
    // The copy keeps the reset cell's settings and calibration, and preparing it again gives the
    // state prepare produces; reset must match that byte for byte.
    GainCell fresh = cell;
    fresh.prepare (48000.0, 1, &calibration);
    EXPECT_EQ (std::memcmp (&cell.elements[0], &fresh.elements[0], sizeof (CellElement)), 0);
    EXPECT_EQ (std::memcmp (cell.dryDelay, fresh.dryDelay, sizeof cell.dryDelay), 0);
    EXPECT_EQ (std::memcmp (&cell.longFilters, &fresh.longFilters, sizeof cell.longFilters), 0);
    EXPECT_EQ (std::memcmp (&cell.shortFilters, &fresh.shortFilters, sizeof cell.shortFilters), 0);
    EXPECT_EQ (cell.dryDelayIndex, 0);
    EXPECT_TRUE (cell.compressPathOn);
    EXPECT_TRUE (cell.limitPathOn);
}
