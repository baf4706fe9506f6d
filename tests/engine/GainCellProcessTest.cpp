/*
 * Checks a GainCell's processing from the outside by running whole vectors through it as single
 * blocks, or as chains of blocks, and reading its public state afterwards. The helpers make a cell
 * with its settings, prepare it, and feed it a sine at the calibration's test frequency. The
 * sine's phase is carried by reference, so successive calls form one unbroken tone and a warm-up
 * can be followed by a measured stretch. Levels are taken as RMS in dB. The checks cover settled
 * reduction against the calibration tables, the latency and dry delay of active and inactive
 * cells, input guarding, channel linking, path switching and key handling, and they end with the
 * output stage's shaping curve.
 */
#include "engine/CellCalibration.h"
#include "engine/GainCell.h"
#include "engine/OutputStage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
constexpr double pi = 3.14159265358979323846;

// A gain of 0.5 gives about -6.02 dB, and a gain of zero gives minus infinity.
double toDb (double gain)
{
    return 20.0 * std::log10 (gain);
}

// Settings are given before prepare, the order used throughout this file, and the cell comes back
// ready to process with no key.
GainCell preparedCell (double rate, int channels, const ChannelSettings& settings, bool active = true)
{
    GainCell cell;
    cell.setParameters (settings, active);
    cell.prepare (rate, channels, nullptr);
    return cell;
}

// The whole vector is one block with no key, so any change inside the cell happens within that
// block.
void processMono (GainCell& cell, std::vector<float>& samples)
{
    float* channels[] = { samples.data() };
    cell.process (channels, static_cast<int> (samples.size()), nullptr);
}

void processStereo (GainCell& cell, std::vector<float>& left, std::vector<float>& right)
{
    float* channels[] = { left.data(), right.data() };
    cell.process (channels, static_cast<int> (left.size()), nullptr);
}

// A steady sine at the calibration's test frequency (the oversampled rate over
// its period length).
std::vector<float> testSine (double rate, double amplitude, double seconds, int& phase)
{
    // The oversampling factor is 4 below 64 kHz and 2 above it. At 48 kHz the oversampled rate is
    // 192000 and lround(192) is 192, so hz is exactly 1000. At 44.1 kHz it is 176400/176, about
    // 1002.3 Hz. The floor of 8 only matters below 8 kHz oversampled.
    const double oversampled = (rate < 64000.0 ? 4.0 : 2.0) * rate;
    const double hz = oversampled / std::max (8L, std::lround (oversampled / 1000.0));
    // The length is truncated: 0.01 s at 44100 Hz gives 441 samples.
    std::vector<float> samples (static_cast<size_t> (seconds * rate));
    for (float& s : samples)
        s = static_cast<float> (amplitude * std::sin (2.0 * pi * hz * phase++ / rate));
    return samples;
}

double rms (const std::vector<float>& samples)
{
    double sum = 0.0;
    for (float s : samples)
        sum += static_cast<double> (s) * s;
    // An empty vector gives 0/0 and therefore NaN.
    return std::sqrt (sum / static_cast<double> (samples.size()));
}

// Output level of a settled cell for the sine, in dB.
double settledOutputDb (double rate, const ChannelSettings& settings, double amplitude)
{
    // Five seconds of warm-up let the cell settle, and the shared phase makes the measured half
    // second continue the same tone. Only the processed measured block enters the RMS.
    GainCell cell = preparedCell (rate, 1, settings);
    int phase = 0;
    std::vector<float> warmup = testSine (rate, amplitude, 5.0, phase);
    processMono (cell, warmup);
    std::vector<float> measured = testSine (rate, amplitude, 0.5, phase);
    processMono (cell, measured);
    return toDb (rms (measured));
}

int peakIndex (const std::vector<float>& samples)
{
    // Ties keep the earlier index, so the first sample of the largest magnitude wins.
    int best = 0;
    for (int i = 1; i < static_cast<int> (samples.size()); ++i)
        if (std::fabs (samples[i]) > std::fabs (samples[best]))
            best = i;
    return best;
}
} // namespace

TEST (GainCellProcess, SteadySineReceivesItsTargetReduction)
{
    struct Case
    {
        double rate;
        bool limit;
        double reduction, amplitude;
    };
    const Case cases[] = {
        { 44100.0, false, 0.5, 0.25 }, { 48000.0, false, 0.5, 0.25 }, { 96000.0, false, 0.5, 0.25 },
        { 44100.0, true, 0.5, 0.25 },  { 48000.0, true, 0.5, 0.25 },  { 96000.0, true, 0.5, 0.25 },
        { 48000.0, false, 0.7, 0.1 },  { 48000.0, true, 0.7, 0.1 },
    };
    for (const Case& c : cases)
    {
        // This cell is never prepared. Only the reductionGainTarget that setParameters gives it is
        // read, and it turns the amplitude into the level the calibration table is looked up at.
        GainCell probe;
        probe.setParameters ({ c.reduction, 0.235, c.limit }, true);
        const double inputDb = toDb (c.amplitude * probe.reductionGainTarget);
        const double target = calibrationtargets::read (c.limit ? calibrationtargets::limit : calibrationtargets::compress, inputDb);
        // A target above 3 dB keeps the check from passing on a cell that barely reduces.
        ASSERT_GT (target, 3.0);

        // The reference differs only in a reduction of zero, so the output gain and shaping cancel
        // in the difference and leave the reduction alone to match within 0.05 dB.
        const double reference = settledOutputDb (c.rate, { 0.0, 0.235, c.limit }, c.amplitude);
        const double reduced = settledOutputDb (c.rate, { c.reduction, 0.235, c.limit }, c.amplitude);
        EXPECT_NEAR (reference - reduced, target, 0.05)
            << c.rate << " Hz, " << (c.limit ? "limit" : "compress") << ", reduction " << c.reduction;
    }
}

TEST (GainCellProcess, InactiveCellIsAPureDelay)
{
    for (double rate : { 48000.0, 96000.0 })
    {
        GainCell cell = preparedCell (rate, 2, { 0.8, 0.6, false }, false);
        std::vector<float> left (100), right (100);
        for (int i = 0; i < 100; ++i)
        {
            // Each sample differs from every other and the right channel has the opposite sign, so
            // a wrong shift or a swapped channel shows up as a mismatch.
            left[i] = 0.01f * static_cast<float> (i + 1);
            right[i] = -0.02f * static_cast<float> (i + 1);
        }
        const std::vector<float> inLeft = left, inRight = right;
        processStereo (cell, left, right);
        const int latency = cell.latency;
        // The latency is 29 samples below 64 kHz and 23 above. The delay starts empty, so the
        // first latency samples are exact zeros.
        EXPECT_EQ (latency, rate < 64000.0 ? 29 : 23);
        for (int i = 0; i < 100; ++i)
        {
            EXPECT_EQ (left[i], i < latency ? 0.0f : inLeft[i - latency]) << i;
            EXPECT_EQ (right[i], i < latency ? 0.0f : inRight[i - latency]) << i;
        }
        EXPECT_EQ (cell.meterGain, 1.0);
        EXPECT_TRUE (cell.needsClear);
    }
}

TEST (GainCellProcess, ActivePathPeaksAtTheLatency)
{
    for (double rate : { 44100.0, 48000.0, 88200.0, 96000.0 })
    {
        GainCell cell = preparedCell (rate, 1, { 0.0, 0.235, false });
        // With zero reduction the impulse's largest output lands exactly at the reported latency
        // at every rate. The 120 samples leave room past either latency.
        std::vector<float> impulse (120, 0.0f);
        impulse[0] = 0.01f;
        processMono (cell, impulse);
        EXPECT_EQ (peakIndex (impulse), cell.latency) << rate;
    }
}

TEST (GainCellProcess, NonFiniteAndHugeSamplesAreSilence)
{
    const float bad[] = { std::numeric_limits<float>::quiet_NaN(), 20000.0f, -10000.0f,
                          std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity() };
    for (bool active : { true, false })
    {
        GainCell cell = preparedCell (48000.0, 1, { 0.7, 0.5, false }, active);
        std::vector<float> samples (400);
        for (int i = 0; i < 400; ++i)
            samples[i] = i % 7 == 3 ? bad[(i / 7) % 5] : 0.3f * std::sin (0.2f * i);
        std::vector<float> expectedDry = samples;
        for (int i = 0; i < 400; ++i)
            if (i % 7 == 3)
                expectedDry[i] = 0.0f;
        processMono (cell, samples);
        for (int i = 0; i < 400; ++i)
        {
            ASSERT_TRUE (std::isfinite (samples[i])) << i;
            ASSERT_LT (std::fabs (samples[i]), 2.0f) << i;
            // When inactive the output is the guarded input delayed by the 48 kHz latency of 29
            // samples, with each bad value replaced by zero.
            if (! active && i >= 29)
                EXPECT_EQ (samples[i], expectedDry[i - 29]) << i;
        }
        EXPECT_TRUE (std::isfinite (cell.meterGain));
    }
}

TEST (GainCellProcess, GuardedSamplesEnterTheDryDelayAsZero)
{
    GainCell cell = preparedCell (48000.0, 1, { 0.7, 0.5, false });
    std::vector<float> samples { std::numeric_limits<float>::quiet_NaN(), 20000.0f, 0.5f, -1e6f };
    processMono (cell, samples);
    // A fresh cell writes its dry delay from index 0, so the four guarded samples sit in order.
    // NaN, 20000 and -1e6 become zero, while 0.5 passes through.
    EXPECT_EQ (cell.dryDelay[0][0], 0.0f);
    EXPECT_EQ (cell.dryDelay[0][1], 0.0f);
    EXPECT_EQ (cell.dryDelay[0][2], 0.5f);
    EXPECT_EQ (cell.dryDelay[0][3], 0.0f);
    for (float s : samples)
        EXPECT_TRUE (std::isfinite (s));
}

TEST (GainCellProcess, LinkedChannelsShareTheGainOfTheLouderOne)
{
    int phaseA = 0, phaseB = 0;
    const std::vector<float> loud = testSine (48000.0, 0.4, 0.3, phaseA);
    std::vector<float> quiet = testSine (48000.0, 0.05, 0.3, phaseB);
    for (size_t i = 0; i < quiet.size(); ++i)
        quiet[i] += 0.02f * std::sin (0.31f * static_cast<float> (i));

    auto run = [] (const std::vector<float>& a, const std::vector<float>& b, bool link, std::vector<float>& outA,
                   std::vector<float>& outB) {
        GainCell cell;
        cell.linkChannels = link;
        cell.setParameters ({ 0.6, 0.3, false }, true);
        cell.prepare (48000.0, 2, nullptr);
        outA = a;
        outB = b;
        processStereo (cell, outA, outB);
        return cell;
    };

    std::vector<float> loudQuiet0, loudQuiet1, loudLoud0, loudLoud1, quietLoud0, quietLoud1, dual0, dual1;
    const GainCell linked = run (loud, quiet, true, loudQuiet0, loudQuiet1);
    run (loud, loud, true, loudLoud0, loudLoud1);
    run (quiet, loud, true, quietLoud0, quietLoud1);
    run (loud, quiet, false, dual0, dual1);

    // The lambda builds a separate cell for each run. The three linked runs differ only in which
    // signal sits in which channel, and the unlinked run shows what the quiet channel gets from
    // its own gain.
    EXPECT_EQ (loudQuiet0, loudLoud0);  // the quieter channel does not change the gain
    EXPECT_EQ (loudQuiet1, quietLoud0); // and receives the louder channel's gain
    EXPECT_NE (loudQuiet1, dual1);      // which is not its own
    // When linked, the second channel's element never moves from rest, while the meter still shows
    // real reduction below 0.9.
    EXPECT_EQ (linked.elements[1].fast, 0.0);
    EXPECT_LT (linked.meterGain, 0.9);
}

TEST (GainCellProcess, ZeroReductionLeavesTheElementAtRest)
{
    GainCell cell = preparedCell (48000.0, 1, { 0.0, 0.6, false });
    int phase = 0;
    std::vector<float> samples = testSine (48000.0, 0.9, 0.2, phase);
    processMono (cell, samples);
    EXPECT_EQ (cell.meterGain, 1.0);
    EXPECT_EQ (cell.elements[0].fast, 0.0);
    EXPECT_EQ (cell.elements[0].slow, 0.0);
    // The input sine's RMS is about 0.9/√2, or 0.64, so an output above 0.9 means a gain of more
    // than about 3 dB.
    EXPECT_GT (rms (samples), 0.9); // the output gain still applies
}

TEST (GainCellProcess, CompressToLimitHoldsTheCrossfadeForTheWarmup)
{
    GainCell cell = preparedCell (48000.0, 1, { 0.5, 0.3, false });
    std::vector<float> block (480, 0.1f);
    processMono (cell, block);
    ASSERT_FALSE (cell.limitPathOn);

    cell.setParameters ({ 0.5, 0.3, true }, true);
    std::vector<float> one (1, 0.1f);
    // Single-sample blocks let the per-block state be checked at every sample. The 960 samples are
    // 20 ms at 48 kHz, and limitMix must stay exactly zero throughout while both paths come on.
    for (int i = 0; i < 960; ++i)
    {
        processMono (cell, one);
        ASSERT_EQ (cell.limitMix, 0.0) << i;
    }
    EXPECT_TRUE (cell.limitPathOn);
    EXPECT_TRUE (cell.compressPathOn);
    for (int i = 0; i < 960; ++i)
        processMono (cell, one);
    // After a further 20 ms the mix has covered one time constant, 1 - e^-1 ≈ 0.632.
    EXPECT_NEAR (cell.limitMix, 1.0 - std::exp (-1.0), 0.002); // one 20 ms time constant
    std::vector<float> long_ (48000, 0.1f);
    processMono (cell, long_);
    EXPECT_EQ (cell.limitMix, 1.0);
    // Once the mix has reached exactly 1, one more block turns the compress path off.
    processMono (cell, one);
    EXPECT_FALSE (cell.compressPathOn);
}

TEST (GainCellProcess, ReactivationPassesTheDryDelayBeforeTheCrossfade)
{
    struct Case
    {
        double rate;
        int hold;
    };
    // Both holds are 5 ms: 220/44100 and 240/48000.
    for (const Case& c : { Case { 44100.0, 220 }, Case { 48000.0, 240 } })
    {
        GainCell cell = preparedCell (c.rate, 1, { 0.9, 0.7, false }, false);
        int phase = 0;
        // Ten milliseconds as an inactive cell fill the dry delay before reactivation.
        std::vector<float> before = testSine (c.rate, 0.5, 0.01, phase);
        processMono (cell, before);

        cell.setParameters ({ 0.9, 0.7, false }, true);
        std::vector<float> input = testSine (c.rate, 0.5, 0.05, phase);
        std::vector<float> output = input;
        processMono (cell, output);
        EXPECT_FALSE (cell.needsClear);
        const int latency = cell.latency;
        // From the latency to the hold, the reactivated cell's output is still the dry input
        // delayed. Five samples past the hold, the output must differ.
        for (int i = latency; i < c.hold; ++i)
            ASSERT_EQ (output[i], input[i - latency]) << i;
        EXPECT_NE (output[c.hold + 5], input[c.hold + 5 - latency]);
    }
}

// A key carrying the cell's own signal, connected mid-stream, taken away and
// connected again after a stretch without it: each time it continues from the
// audio path's filter history, so nothing changes, in mono and stereo cells.
TEST (GainCellProcess, KeyConnectedMidStreamContinuesFromTheAudioFilters)
{
    for (int channels = 1; channels <= 2; ++channels)
    {
        int phase = 0;
        const std::vector<float> signal = testSine (48000.0, 0.3, 0.1, phase);
        std::vector<float> other = signal;
        for (float& s : other)
            s *= -0.5f;
        GainCell plain = preparedCell (48000.0, channels, { 0.6, 0.4, false });
        // The copy is taken before either cell processes, so both start from the same state. The
        // plain cell takes the signal as one block, and the keyed cell as five blocks, so the
        // equality also needs block boundaries to leave the output unchanged.
        GainCell keyed = plain;

        std::vector<float> a[2] { signal, other }, b[2] { signal, other };
        float* channelsA[] = { a[0].data(), a[1].data() };
        plain.process (channelsA, static_cast<int> (signal.size()), nullptr);

        // the key's presence over five stretches of the signal
        const size_t edges[] { 0, 1200, 2000, 2900, 3700, signal.size() };
        for (int stretch = 0; stretch < 5; ++stretch)
        {
            const size_t from = edges[stretch];
            const bool keyPresent = stretch % 2 == 1;
            const float* key[] = { signal.data() + from, other.data() + from };
            float* rest[] = { b[0].data() + from, b[1].data() + from };
            keyed.process (rest, static_cast<int> (edges[stretch + 1] - from), keyPresent ? key : nullptr);
            ASSERT_EQ (keyed.keyWasPresent, keyPresent);
        }
        for (int ch = 0; ch < channels; ++ch)
            EXPECT_EQ (a[ch], b[ch]) << channels << " channels"; // the key carried the same signal
    }
}

TEST (GainCellProcess, SilenceAfterLoudInputEndsInExactZeros)
{
    GainCell cell = preparedCell (48000.0, 1, { 0.9, 0.5, true });
    int phase = 0;
    std::vector<float> loud = testSine (48000.0, 0.8, 1.0, phase);
    processMono (cell, loud);
    // A meter gain below 0.5 ensures the cell is deep in reduction before the 40 s of silence that
    // follows.
    ASSERT_LT (cell.meterGain, 0.5);

    std::vector<float> silence (48000 * 40, 0.0f);
    processMono (cell, silence);
    for (size_t i = silence.size() - 1000; i < silence.size(); ++i)
        ASSERT_EQ (silence[i], 0.0f) << i;
    // The meter returns exactly to 1.0, not just near it.
    EXPECT_EQ (cell.meterGain, 1.0);
}

TEST (OutputStage, ShapesWithThePolynomialAndTheSoftCeiling)
{
    const OutputStage stage (GainCellParams {});
    struct Case
    {
        float y, expected;
    };
    // The curve is asymmetric: 1 maps to 0.9808 but -1 maps to -1.0027, and 0 maps exactly to 0.
    const Case cases[] = { { 0.3f, 0.299185f }, { 1.0f, 0.980767f }, { -1.0f, -1.002736f }, { 2.0f, 1.424855f },
                           { -2.0f, -1.652312f }, { 10.0f, 1.480514f }, { -10.0f, -1.807399f }, { 0.0f, 0.0f } };
    for (const Case& c : cases)
        EXPECT_NEAR (stage.shape (c.y), c.expected, 2e-6f) << c.y;

    // The float step accumulates rounding, so the sweep points are not exact hundredths. The
    // bounds lie just past the table values at ±10, 1.480514 and -1.807399, so the ends of the
    // sweep stay within about 3e-4 of those.
    for (float y = -30.0f; y <= 30.0f; y += 0.01f)
    {
        const float h = stage.shape (y);
        ASSERT_LE (h, 1.4808f) << y;
        ASSERT_GE (h, -1.8079f) << y;
    }
    EXPECT_LT (stage.shape (21.0f), 0.0f); // the polynomial has turned over
}
