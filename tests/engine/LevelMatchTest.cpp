// Level Match through the engine: what it measures, when, how it is applied while
// bypassed, and what restarts or invalidates it.
#include "CompressorEngineTestSupport.h"

#include <gtest/gtest.h>

using namespace enginetest;

namespace
{
// The rate for which ReferenceKWeighting's published coefficients hold, so the reference filter
// applies only here.
constexpr double fs = 48000.0;
// Samples by which the engine's output trails its input: blockPowers delays the dry input by this
// much, and the bypass test compares out[i] with input[i - latency].
constexpr int latency = 29;
// One measurement block: 100 ms at 48 kHz.
constexpr int matchBlock = 4800;

// The test's own K-weighting: the two sections with the coefficients as
// published for 48 kHz, run in direct form I.
struct ReferenceKWeighting
{
    struct Section
    {
        double b0, b1, b2, a1, a2;
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
        double run (double x)
        {
            const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
            // x2 must take x1 before x1 is overwritten. Swapping these steps would make x2 a copy
            // of x.
            x2 = x1; x1 = x; y2 = y1; y1 = y;
            return y;
        }
    };
    Section shelf { 1.53512485958697, -2.69169618940638, 1.19839281085285, -1.69065929318241, 0.73248077421585 };
    // The numerator 1, -2, 1 puts a double zero at DC, which gives the steep cut below 40 Hz.
    Section highPass { 1.0, -2.0, 1.0, -1.99004745483398, 0.99007225036621 };
    // The shelf runs first and feeds the high-pass, the same order as the two sections in BS.1770.
    double run (double x) { return highPass.run (shelf.run (x)); }
};

// Mean squares of the K-weighted signal per 100 ms block, summed over channels.
std::vector<double> blockPowers (const std::vector<const std::vector<float>*>& channels, int delay)
{
    // The floor drops any partial trailing block. For example, 20 * 4800 + 100 samples give 20
    // blocks.
    const size_t blocks = channels[0]->size() / matchBlock;
    std::vector<double> powers (blocks, 0.0);
    for (const auto* ch : channels)
    {
        // Each channel gets a fresh filter so that one channel's state never carries into the
        // next, while their powers add into the same entries.
        ReferenceKWeighting k;
        for (size_t i = 0; i < blocks * matchBlock; ++i)
        {
            // The first delay samples are zeros. Block 0 of the input then starts with 29 zeros,
            // lining it up with the output.
            const double x = i >= (size_t) delay ? (double) (*ch)[i - (size_t) delay] : 0.0;
            const double y = k.run (x);
            // Dividing each sample's square by matchBlock makes every entry a mean square. Adding
            // across channels gives the left-plus-right sum.
            powers[i / matchBlock] += y * y / matchBlock;
        }
    }
    return powers;
}

// The gain the engine should find: the ratio of the mean block powers over
// the blocks it averages (after skipping the first five loud ones).
double expectedGainDb (const Stereo& input, const Stereo& output, size_t firstBlock, size_t endBlock)
{
    const auto in = blockPowers ({ &input.left, &input.right }, latency);
    const auto out = blockPowers ({ &output.left, &output.right }, 0);
    double inSum = 0.0, outSum = 0.0;
    // Both sums cover the same number of blocks, so their ratio equals the ratio of the mean block
    // powers.
    for (size_t b = firstBlock; b < endBlock; ++b)
    {
        inSum += in[b];
        outSum += out[b];
    }
    // This is a power ratio, so 10 log10 applies. For example, outSum at half of inSum gives about
    // -3.01 dB.
    return 10.0 * std::log10 (outSum / inSum);
}

void compressing (CompressorEngine& e)
{
    // Reduction 0.62, gain 0.3, no limit, the same for both channels, with Level Match on.
    e.channelSettings[0] = { 0.62, 0.3, false };
    e.channelSettings[1] = e.channelSettings[0];
    e.matchEnabled = true;
}

Stereo sineStereo (int samples, double amplitude, double hz = 1000.0)
{
    Stereo s { std::vector<float> ((size_t) samples), std::vector<float> ((size_t) samples) };
    // Both channels carry the identical sample, so in Mid/Side mode the Side signal is zero.
    for (int i = 0; i < samples; ++i)
        s.left[(size_t) i] = s.right[(size_t) i] = (float) (amplitude * std::sin (2.0 * pi * hz * i / fs));
    return s;
}

} // namespace

TEST (LevelMatch, MeasuredGainIsTheKWeightedPowerRatioOfOutputToDryInput)
{
    const auto input = programme (20 * matchBlock);
    auto engine = makeEngine (fs, 2, 480, compressing);
    // Chunks of 480 fit ten times into a block, so every 100 ms block ends exactly at a chunk's
    // end.
    const auto output = run (*engine, input, 480); // blocks that end on the 100 ms boundaries

    ASSERT_TRUE (engine->matchGainValid.load());
    // Blocks 0 to 4 are skipped and 5 to 19 are averaged, which is fifteen blocks.
    const double expected = expectedGainDb (input, output, 5, 20);
    // This guards against a match that would pass trivially at 0 dB.
    EXPECT_LT (expected, -1.0); // the setting really compresses
    EXPECT_NEAR (engine->matchGainDb.load(), expected, 0.005);
    // Once valid and not bypassed, the applied gain equals the measured one exactly.
    EXPECT_EQ (probe (*engine).matchAppliedDb(), engine->matchGainDb.load());
}

TEST (LevelMatch, TheFirstGainArrivesAfterFiveSkippedAndFiveAveragedBlocks)
{
    const auto input = programme (10 * matchBlock);
    auto engine = makeEngine (fs, 2, 480, compressing);
    // All but the last 480 samples are fed, so the tenth block is still incomplete and no gain can
    // exist yet.
    run (*engine, Stereo { std::vector<float> (input.left.begin(), input.left.end() - 480),
                           std::vector<float> (input.right.begin(), input.right.end() - 480) }, 480);
    EXPECT_FALSE (engine->matchGainValid.load());
    run (*engine, Stereo { std::vector<float> (input.left.end() - 480, input.left.end()),
                           std::vector<float> (input.right.end() - 480, input.right.end()) }, 480);
    EXPECT_TRUE (engine->matchGainValid.load());
    // Five blocks were averaged, following the five skipped ones.
    EXPECT_EQ (probe (*engine).matchBlocks(), 5);
}

// Bypassed with "match" on, the delayed dry signal is scaled by the measured
// gain, faded in over 10 ms.
TEST (LevelMatch, BypassAppliesTheMeasuredGainToTheDelayedDrySignal)
{
    const auto input = programme (40 * matchBlock);
    auto engine = makeEngine (fs, 2, 480, compressing);
    // Block 15 is well after the first gain arrives at block 10.
    const size_t bypassAt = 15 * matchBlock;
    size_t rampCheck = 0;
    const int rampSteps = floatRampSteps (probe (*engine).matchRampStep());
    // With chunks of one sample, start is the sample index, so the ramp can be checked sample by
    // sample.
    const auto out = run (*engine, input, 1, nullptr, [&] (CompressorEngine& e, size_t start) {
        e.active = start < bypassAt;
        // One sample before the last ramp step the fade has not reached 1. At rampSteps it is
        // exactly 1.
        if (start == bypassAt + (size_t) rampSteps - 1)
            EXPECT_LT (probe (e).matchRamp(), 1.0f);
        if (start == bypassAt + (size_t) rampSteps)
        {
            EXPECT_EQ (probe (e).matchRamp(), 1.0f);
            ++rampCheck;
        }
    });
    // The full-ramp check ran exactly once, so the bypass point was really reached.
    EXPECT_EQ (rampCheck, 1u);

    const float db = probe (*engine).matchAppliedDb();
    ASSERT_TRUE (engine->matchGainValid.load());
    const float v = std::pow (10.0f, db / 20.0f);
    // The last two blocks lie far past the 10 ms fade, so the output must be the delayed dry input
    // times the full factor, bit for bit.
    for (size_t i = input.size() - 2 * matchBlock; i < input.size(); ++i)
    {
        ASSERT_EQ (out.left[i], input.left[i - latency] * v) << i;
        ASSERT_EQ (out.right[i], input.right[i - latency] * v) << i;
    }
}

TEST (LevelMatch, SwitchingMatchOnWhileBypassedFadesInTheLastGain)
{
    const auto input = programme (30 * matchBlock);
    auto engine = makeEngine (fs, 2, 480, compressing);
    run (*engine, input, 480, nullptr, [] (CompressorEngine& e, size_t start) {
        e.active = start < 15 * matchBlock;
        // The engine is bypassed from block 15 on. Match is off for blocks 15 to 24 and on again
        // from block 25.
        e.matchEnabled = start < 15 * matchBlock || start >= 25 * matchBlock;
        // This is the last chunk with match off, and the ramp has fallen all the way to 0.
        if (start == 25 * matchBlock - 480)
            EXPECT_EQ (probe (e).matchRamp(), 0.0f);
    });
    // After five more blocks the gain measured before bypass has faded fully back in.
    EXPECT_EQ (probe (*engine).matchRamp(), 1.0f);
}

TEST (LevelMatch, SilenceNeverProducesAGain)
{
    auto engine = makeEngine (fs, 2, 512, compressing);
    run (*engine, scaled (programme (30 * matchBlock), 0.0f), 512);
    EXPECT_FALSE (engine->matchGainValid.load());
    EXPECT_EQ (probe (*engine).matchBlocks(), 0);
    // The hold-off is still at its full count of five, because no loud block ever reduced it.
    EXPECT_EQ (probe (*engine).matchHoldOff(), 5);
}

// A block is loud when its K-weighted mean square summed over left and right
// is above 1.17e-6, in Mid/Side mode as in Stereo.
TEST (LevelMatch, SilenceThresholdIsTheSameInStereoAndMidSide)
{
    struct Case { int mode; double amplitude; bool valid; };
    // K-weighting lifts a 1 kHz tone's power by about 1.17 times. At 1.2e-3 the sum is 2 * 7.2e-7
    // * 1.17, about 1.69e-6, which is loud. At 0.8e-3 it is 2 * 3.2e-7 * 1.17, about 7.5e-7, which
    // is quiet.
    for (const Case c : { Case { 0, 1.2e-3, true }, Case { 2, 1.2e-3, true },
                          Case { 0, 0.8e-3, false }, Case { 2, 0.8e-3, false } })
    {
        auto engine = makeEngine (fs, 2, 512, [&] (CompressorEngine& e) { compressing (e); e.stereoMode = c.mode; });
        // Twelve blocks leave room for five skipped and five averaged.
        run (*engine, sineStereo (12 * matchBlock, c.amplitude), 512);
        EXPECT_EQ (engine->matchGainValid.load(), c.valid) << c.mode << " " << c.amplitude;
    }
}

TEST (LevelMatch, GainIsClampedToThirtyDecibels)
{
    struct Case { double gain; double reduction; double amplitude; float expected; };
    // Gain 0 silences the output; full Gain with no reduction lifts a quiet
    // input by far more than 30 dB.
    for (const Case c : { Case { 0.0, 0.5, 0.3, -30.0f }, Case { 1.0, 0.0, 0.003, 30.0f } })
    {
        auto engine = makeEngine (fs, 2, 512, [&] (CompressorEngine& e) {
            e.channelSettings[0] = e.channelSettings[1] = { c.reduction, c.gain, false };
            e.matchEnabled = true;
        });
        run (*engine, sineStereo (12 * matchBlock, c.amplitude, 300.0), 512);
        ASSERT_TRUE (engine->matchGainValid.load()) << c.gain;
        // Exact equality: the result must sit on the ±30 dB bound itself.
        EXPECT_EQ (engine->matchGainDb.load(), c.expected) << c.gain;
    }
}

TEST (LevelMatch, ASettingChangeRestartsTheAverageButKeepsTheOldGain)
{
    const auto input = programme (30 * matchBlock);
    auto engine = makeEngine (fs, 2, 480, compressing);
    float before = 0.0f;
    std::vector<float> published;
    run (*engine, input, 480, nullptr, [&] (CompressorEngine& e, size_t start) {
        if (start == 12 * matchBlock)
        {
            before = e.matchGainDb.load();
            // Less reduction than 0.62, so the new gain lies above the old one.
            e.channelSettings[0].reduction = 0.3;
            e.channelSettings[1].reduction = 0.3;
        }
        // One entry per block start, so published[b] is the gain seen as block b begins.
        if (start % matchBlock == 0)
            published.push_back (e.matchGainDb.load());
    });
    ASSERT_NE (before, 0.0f);
    // Blocks 12 to 21 make the new measurement: five skipped, five averaged.
    for (size_t b = 12; b <= 21; ++b)
        EXPECT_EQ (published[b], before) << b;
    // Block 22 begins after the new measurement's tenth block, so the new gain appears there.
    EXPECT_GT (published[22], before + 1.0f);
}

TEST (LevelMatch, NoMeasurementWhileKeyListenIsOnOrFading)
{
    const auto input = programme (12 * matchBlock);
    auto engine = makeEngine (fs, 2, 480, [] (CompressorEngine& e) { compressing (e); e.listen = 1.0f; });
    run (*engine, input, 480);
    // While Key Listen is on, no sample is counted toward a block.
    EXPECT_EQ (probe (*engine).matchCount(), 0);
    EXPECT_FALSE (engine->matchGainValid.load());

    engine->listen = 0.0f;
    run (*engine, Stereo { std::vector<float> (input.left.begin(), input.left.begin() + 480),
                           std::vector<float> (input.right.begin(), input.right.begin() + 480) }, 480);
    // Turning listen off starts a fade, and this first chunk still falls inside it.
    EXPECT_EQ (probe (*engine).matchCount(), 0); // still fading out during this chunk
    run (*engine, Stereo { std::vector<float> (input.left.begin(), input.left.begin() + 480),
                           std::vector<float> (input.right.begin(), input.right.begin() + 480) }, 480);
    EXPECT_EQ (probe (*engine).matchCount(), 480);
}

TEST (LevelMatch, PrepareInvalidatesTheGainAndResetKeepsIt)
{
    const auto input = programme (12 * matchBlock);
    auto engine = makeEngine (fs, 2, 512, compressing);
    run (*engine, input, 512);
    ASSERT_TRUE (engine->matchGainValid.load());
    const float gain = engine->matchGainDb.load();

    engine->reset();
    EXPECT_TRUE (engine->matchGainValid.load());
    EXPECT_EQ (engine->matchGainDb.load(), gain);
    // Reset keeps the gain but restarts the five-block hold-off.
    EXPECT_EQ (probe (*engine).matchHoldOff(), 5);

    engine->active = false;
    engine->reset();
    // With a valid gain and the engine bypassed, reset sets the ramp at 1 rather than fading.
    EXPECT_EQ (probe (*engine).matchRamp(), 1.0f); // straight to its target

    // Prepare clears the gain, its validity and the ramp.
    engine->prepare (fs, 2, 512);
    EXPECT_FALSE (engine->matchGainValid.load());
    EXPECT_EQ (engine->matchGainDb.load(), 0.0f);
    EXPECT_EQ (probe (*engine).matchRamp(), 0.0f);
}
