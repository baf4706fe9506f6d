/*
 * Checks a CompressorEngine at 48 kHz by building it and feeding it through the enginetest helpers
 * makeEngine, run, programme and probe, then comparing output and internal state sample for
 * sample. The tests cover determinism, independence from the host block size, and a clean start
 * after a new prepare and reset. They cover the switch between stereo modes 0 (Stereo), 1 (Dual
 * L/R) and 2 (Mid/Side): a warm-up of the idle instance, then a smoothstep crossfade, and returns
 * that cancel or reverse it. They also cover bypass, the mix and Key Listen ramps, sanitising of
 * bad samples, and the gain-reduction history, key scope and level sums. Many checks use exact
 * float equality, so reordering arithmetic in the engine will show up here.
 */
#include "CompressorEngineTestSupport.h"

#include <gtest/gtest.h>

#include <limits>

using namespace enginetest;

namespace
{
// All sample counts below follow from this rate. For example, 1440 samples is 30 ms, 2400 is 50
// ms, 480 is 10 ms and 240 is 5 ms.
constexpr double fs = 48000.0;

// Sets up a configuration away from the defaults so the tests exercise more than the default path.
// The two channel settings differ, the key filter comes from busyKeyFilter, and the mix is 0.8.
void configureBusy (CompressorEngine& e, int mode)
{
    e.stereoMode = mode;
    e.channelSettings[0] = { 0.6, 0.4, false };
    e.channelSettings[1] = { 0.45, 0.35, true };
    e.keySettings = busyKeyFilter();
    e.mix = 0.8f;
}

// Samples of `expected`, delayed by `delay`, with zeros before.
std::vector<float> delayed (const std::vector<float>& x, int delay)
{
    // The result keeps the length of x, so the last delay samples of x are dropped. If delay is at
    // least the size, the result is all zeros.
    std::vector<float> d (x.size(), 0.0f);
    for (size_t i = (size_t) delay; i < x.size(); ++i)
        d[i] = x[i - (size_t) delay];
    return d;
}

} // namespace

TEST (CompressorEngine, SameInputAndSettingsGiveBitIdenticalOutput)
{
    // The second programme call uses different arguments, giving key material distinct from the
    // input.
    const auto input = programme (24000);
    const auto key = programme (24000, fs, 0.3, 7);
    for (int mode : { 0, 1, 2 })
    {
        const auto setup = [mode] (CompressorEngine& e) {
            configureBusy (e, mode);
            e.keySettings.externalKey = true;
        };
        // Two engines built with the same setup and fed the same input and external key must agree
        // exactly in every stereo mode. Nothing besides input and settings may affect the output.
        auto a = makeEngine (fs, 2, 512, setup);
        auto b = makeEngine (fs, 2, 512, setup);
        const auto outA = run (*a, input, 512, &key);
        const auto outB = run (*b, input, 512, &key);
        EXPECT_EQ (outA.left, outB.left) << mode;
        EXPECT_EQ (outA.right, outB.right) << mode;
    }
}

TEST (CompressorEngine, OutputDoesNotDependOnTheHostBlockSize)
{
    const auto input = programme (20000);
    const auto key = programme (20000, fs, 0.3, 9);
    struct Case { int channels; int mode; bool externalKey; };
    // Each case runs the same material with host blocks of 1, 17, 64, 512 and 4096 samples, all
    // within the prepared maximum of 4096. Every output must equal the block-of-1 output exactly.
    // Match and both captures are switched on, so their per-block work must not alter the audio
    // either.
    for (const Case c : { Case { 2, 0, false }, Case { 2, 1, true }, Case { 2, 2, true }, Case { 1, 0, true } })
    {
        std::vector<Stereo> outputs;
        for (int block : { 1, 17, 64, 512, 4096 })
        {
            auto engine = makeEngine (fs, c.channels, 4096, [&] (CompressorEngine& e) {
                configureBusy (e, c.mode);
                e.keySettings.externalKey = c.externalKey;
                e.matchEnabled = true;
                e.grHistoryCaptureEnabled = true;
                e.keyScopeCaptureEnabled = true;
            });
            outputs.push_back (run (*engine, input, block, &key));
        }
        for (size_t k = 1; k < outputs.size(); ++k)
        {
            EXPECT_EQ (outputs[k].left, outputs[0].left) << c.mode << " block set " << k;
            // The right output is compared only when the engine has two channels.
            if (c.channels == 2)
                EXPECT_EQ (outputs[k].right, outputs[0].right) << c.mode << " block set " << k;
        }
    }
}

TEST (CompressorEngine, ASmallMaximumBlockStillGivesSixtyFourSampleScratch)
{
    const auto input = programme (5000);
    auto small = makeEngine (fs, 2, 16, [] (CompressorEngine& e) { configureBusy (e, 1); });
    auto large = makeEngine (fs, 2, 4096, [] (CompressorEngine& e) { configureBusy (e, 1); });
    // Even when prepared for a 16-sample maximum block, each instance's delayedDry scratch holds
    // 64 samples. Its output with 200-sample host blocks must still equal that of an engine
    // prepared for 4096.
    EXPECT_EQ (small->instances[0].delayedDry[0].size(), 64u);
    const auto a = run (*small, input, 200);
    const auto b = run (*large, input, 200);
    EXPECT_EQ (a.left, b.left);
    EXPECT_EQ (a.right, b.right);
}

TEST (CompressorEngine, FirstBlockAfterANewPrepareMatchesAFreshEngine)
{
    const auto warm = programme (30000, fs, 0.5, 3);
    const auto input = programme (4096, fs, 0.4, 5);

    auto used = makeEngine (fs, 2, 512, [] (CompressorEngine& e) { configureBusy (e, 0); });
    used->matchEnabled = true;
    used->grHistoryCaptureEnabled = true;
    // Mode changes to 2 after 10000 samples and Key Listen turns on after 20000, so the warm-up
    // leaves a switch and a listen ramp behind.
    run (*used, warm, 512, nullptr, [] (CompressorEngine& e, size_t start) {
        e.stereoMode = start < 10000 ? 0 : 2;
        e.listen = start > 20000 ? 1.0f : 0.0f;
    });
    // The engine is prepared at 96 kHz and reset, then prepared and reset again at 48 kHz. After
    // this its output must match a fresh engine's, matchGainValid must be false and instance 0
    // must be current, so these calls clear everything the warm-up left. The fresh engine has
    // history capture off, so capture must not affect audio.
    used->prepare (96000.0, 2, 256);
    used->reset();
    used->stereoMode = 0;
    used->listen = 0.0f;
    used->prepare (fs, 2, 512);
    used->reset();

    auto fresh = makeEngine (fs, 2, 512, [] (CompressorEngine& e) { configureBusy (e, 0); });
    fresh->matchEnabled = true;
    const auto a = run (*used, input, 512);
    const auto b = run (*fresh, input, 512);
    EXPECT_EQ (a.left, b.left);
    EXPECT_EQ (a.right, b.right);
    EXPECT_FALSE (used->matchGainValid.load());
    EXPECT_EQ (used->currentInstance, 0);
}

// Stereo to Dual L/R: the output stays the Stereo instance's through the
// 30 ms warm-up, then crossfades with a smoothstep whose position is stepped
// in float, then is the Dual L/R instance's.
TEST (CompressorEngine, StereoModeSwitchWarmsUpThenCrossfades)
{
    const int total = 6000;
    const size_t request = 1000;
    const auto input = programme (total);
    const auto setup = [] (CompressorEngine& e) { configureBusy (e, 0); };

    auto reference = makeEngine (fs, 2, 512, setup);
    // The reference never switches and runs one sample at a time, just like the loop below.
    const auto expected = run (*reference, input, 1);

    auto engine = makeEngine (fs, 2, 512, setup);
    // 1440 samples is the 30 ms warm-up at 48 kHz.
    ASSERT_EQ (probe (*engine).warmupLength(), 1440);
    const float step = probe (*engine).crossfadeStep();
    // The crossfade length follows from the float step. Rounding in the accumulated position
    // allows 960 or 961 samples, around 20 ms.
    const int crossfadeSamples = floatRampSteps (step);
    EXPECT_GE (crossfadeSamples, 960);
    EXPECT_LE (crossfadeSamples, 961);

    // The request is seen at sample 1000, so the fade starts at 1000 + 1440 = 2440 and ends one
    // crossfade length later.
    const size_t fadeStart = request + 1440;
    const size_t fadeEnd = fadeStart + (size_t) crossfadeSamples;
    float position = 0.0f;
    int differing = 0;
    Stereo out = input;
    for (size_t i = 0; i < (size_t) total; ++i)
    {
        // Setting the mode before each single-sample process call makes the request land exactly
        // at sample 1000.
        engine->stereoMode = i >= request ? 1 : 0;
        float* const channels[2] { &out.left[i], &out.right[i] };
        engine->process (channels, 1);

        if (i < fadeStart)
        {
            ASSERT_EQ (out.left[i], expected.left[i]) << i;
            ASSERT_EQ (out.right[i], expected.right[i]) << i;
            // During the warm-up the output must be the reference's exactly, and instance 0 must
            // stay current.
            ASSERT_EQ (engine->currentInstance, 0) << i;
        }
        else if (i < fadeEnd)
        {
            // This mirrors the engine's ramp: the position rises by step, capped at 1. Then w = (3
            // - 2p) p² is the smoothstep; for example p = 0.5 gives w = 2 × 0.25 = 0.5.
            position = std::min (1.0f, position + step);
            const float w = (3.0f - 2.0f * position) * position * position;
            // The expected sample blends the reference output towards the first entry of instance
            // 1's switchInput for each channel.
            const auto& idle = engine->instances[1].switchInput;
            // On the final crossfade sample the instances swap. The output is then exactly the new
            // instance's and currentInstance becomes 1.
            const bool last = i + 1 == fadeEnd;
            const float l = last ? idle[0][0] : expected.left[i] + (idle[0][0] - expected.left[i]) * w;
            const float r = last ? idle[1][0] : expected.right[i] + (idle[1][0] - expected.right[i]) * w;
            ASSERT_EQ (out.left[i], l) << i;
            ASSERT_EQ (out.right[i], r) << i;
            ASSERT_EQ (engine->currentInstance, last ? 1 : 0) << i;
            differing += out.left[i] != expected.left[i] ? 1 : 0;
        }
    }
    // More than half the crossfade samples must differ from the reference, so the blend actually
    // moves.
    EXPECT_GT (differing, crossfadeSamples / 2);
    // After the fade the switch is idle, and instance 1, now current, runs mode 1.
    EXPECT_EQ (probe (*engine).switchState(), CompressorEngine::idleState);
    EXPECT_EQ (engine->instances[1].stereoMode, 1);
    EXPECT_EQ (engine->instances[engine->currentInstance].stereoMode, 1);
}

TEST (CompressorEngine, SwitchChunksEndOnWarmUpAndCrossfadeBoundaries)
{
    const auto input = programme (8000);
    std::vector<Stereo> outputs;
    for (int block : { 1, 100, 512 })
    {
        // Blocks of 1, 100 and 512 each request Mid/Side at the first block starting at or after
        // sample 1000.
        auto engine = makeEngine (fs, 2, 512, [] (CompressorEngine& e) { configureBusy (e, 0); });
        outputs.push_back (run (*engine, input, block, nullptr, [] (CompressorEngine& e, size_t start) {
            e.stereoMode = start >= 1000 ? 2 : 0;
        }));
    }
    // The request lands at sample 1000 for blocks of 1 and 100, at 1024 for 512.
    EXPECT_EQ (outputs[1].left, outputs[0].left);
    EXPECT_EQ (outputs[1].right, outputs[0].right);
    // The 512-sample run sees the request 24 samples later, so its output must differ.
    EXPECT_NE (outputs[2].left, outputs[0].left);
}

TEST (CompressorEngine, ReturningDuringTheWarmUpDropsTheSwitch)
{
    const auto input = programme (8000);
    const auto setup = [] (CompressorEngine& e) { configureBusy (e, 0); };
    auto reference = makeEngine (fs, 2, 512, setup);
    auto engine = makeEngine (fs, 2, 512, setup);
    const auto expected = run (*reference, input, 64);
    const auto out = run (*engine, input, 64, nullptr, [] (CompressorEngine& e, size_t start) {
        // With 64-sample blocks, mode 1 is requested at 960. Mode 0 returns at the first block
        // starting at 1440 or later, which is 1472. That is only 512 samples into the 1440-sample
        // warm-up, so the output never leaves the reference and the switch ends idle on instance
        // 0.
        e.stereoMode = start >= 960 && start < 960 + 480 ? 1 : 0;
    });
    EXPECT_EQ (out.left, expected.left);
    EXPECT_EQ (out.right, expected.right);
    EXPECT_EQ (probe (*engine).switchState(), CompressorEngine::idleState);
    EXPECT_EQ (engine->currentInstance, 0);
}

TEST (CompressorEngine, ANewRequestDuringTheWarmUpRestartsIt)
{
    const auto input = programme (4000);
    auto engine = makeEngine (fs, 2, 512, [] (CompressorEngine& e) { configureBusy (e, 0); });
    run (*engine, input, 100, nullptr, [] (CompressorEngine& e, size_t start) {
        // Mode 1 is requested at 1000 and Mode 2 at 1500, while the first warm-up is still
        // running.
        e.stereoMode = start < 1000 ? 0 : (start < 1500 ? 1 : 2);
    });
    // Mid/Side was requested at sample 1500; 2500 samples later the restarted
    // warm-up (1440) and the crossfade (about 960) have both run.
    EXPECT_EQ (engine->instances[engine->currentInstance].stereoMode, 2);

    auto again = makeEngine (fs, 2, 512, [] (CompressorEngine& e) { configureBusy (e, 0); });
    const Stereo part { std::vector<float> (input.left.begin(), input.left.begin() + 1700),
                        std::vector<float> (input.right.begin(), input.right.begin() + 1700) };
    // Stopping after 1700 samples catches the restarted warm-up. The idle instance is already set
    // to mode 2, and 200 samples have passed since the restart at 1500.
    run (*again, part, 100, nullptr, [] (CompressorEngine& e, size_t start) {
        e.stereoMode = start < 1000 ? 0 : (start < 1500 ? 1 : 2);
    });
    EXPECT_EQ (probe (*again).switchState(), CompressorEngine::warmUpState);
    EXPECT_EQ (again->instances[1].stereoMode, 2);
    EXPECT_EQ (probe (*again).warmupRemaining(), 1440 - 200);
}

TEST (CompressorEngine, ReturningDuringTheCrossfadeRunsItBackWithoutSwapping)
{
    const auto input = programme (9000);
    const auto setup = [] (CompressorEngine& e) { configureBusy (e, 0); };
    auto reference = makeEngine (fs, 2, 512, setup);
    const auto expected = run (*reference, input, 1);

    auto engine = makeEngine (fs, 2, 512, setup);
    // back is 1000 + 1440 + 300 = 2740; the mode returns to 0 at this sample.
    const size_t back = 1000 + 1440 + 300; // 300 samples into the crossfade
    Stereo out = input;
    float previous = 0.0f;
    size_t endOfFade = 0;
    for (size_t i = 0; i < input.size(); ++i)
    {
        engine->stereoMode = i >= 1000 && i < back ? 1 : 0;
        float* const channels[2] { &out.left[i], &out.right[i] };
        engine->process (channels, 1);
        // Once running back, the crossfade position must fall strictly on every sample.
        if (i > back && probe (*engine).switchState() == CompressorEngine::crossfadeState)
            ASSERT_LT (probe (*engine).crossfadePosition(), previous) << i;
        if (i >= back && probe (*engine).switchState() == CompressorEngine::idleState && endOfFade == 0)
            endOfFade = i;
        previous = probe (*engine).crossfadePosition();
    }
    // Running back never swaps instances, so instance 0 stays current.
    EXPECT_EQ (engine->currentInstance, 0);
    // The position ran back over about as many samples as it ran forwards.
    EXPECT_NEAR ((double) endOfFade, (double) (back + 300), 2.0);
    // After the fade has run back, the output must equal the never-switched reference exactly.
    for (size_t i = endOfFade + 1; i < input.size(); ++i)
    {
        ASSERT_EQ (out.left[i], expected.left[i]) << i;
        ASSERT_EQ (out.right[i], expected.right[i]) << i;
    }
}

TEST (CompressorEngine, MonoIgnoresTheStereoMode)
{
    const auto input = programme (6000);
    std::vector<std::vector<float>> outputs;
    for (int mode : { 0, 1, 2 })
    {
        auto engine = makeEngine (fs, 1, 512, [mode] (CompressorEngine& e) { configureBusy (e, mode); });
        engine->grHistoryCaptureEnabled = true;
        outputs.push_back (run (*engine, input, 256, nullptr, [mode] (CompressorEngine& e, size_t start) {
            // Past sample 2000 each run moves to another mode. With one channel, no switch may
            // start, and instance 0 stays in mode 0.
            e.stereoMode = start > 2000 ? (mode + 1) % 3 : mode;
        }).left);
        EXPECT_EQ (probe (*engine).switchState(), CompressorEngine::idleState);
        EXPECT_EQ (engine->instances[0].stereoMode, 0);
        // With one channel, both level sums and both history channels hold the same value.
        EXPECT_EQ (engine->levelSums[1], engine->levelSums[0]);
        const auto& entry = engine->grHistory[0];
        EXPECT_EQ (entry.channel1Db, entry.channel2Db);
    }
    // All three modes must give identical mono output.
    EXPECT_EQ (outputs[1], outputs[0]);
    EXPECT_EQ (outputs[2], outputs[0]);
}

// Bypassed, every cell fades to its guarded input delayed by the latency.
TEST (CompressorEngine, BypassConvergesToTheInputDelayedByTheLatency)
{
    // 72000 samples is 1.5 s at 48 kHz.
    const int total = 72000;
    const auto input = programme (total);
    for (int mode : { 0, 1, 2 })
    {
        auto engine = makeEngine (fs, 2, 512, [mode] (CompressorEngine& e) { configureBusy (e, mode); e.mix = 1.0f; });
        const int latency = engine->prototypeCell.latency;
        // Every cell adds a latency of 29 samples.
        ASSERT_EQ (latency, 29);
        const auto out = run (*engine, input, 512, nullptr, [] (CompressorEngine& e, size_t start) {
            // The engine is active only for blocks starting before 4800, the first 0.1 s. The last
            // 4800 samples must then equal the delayed input.
            e.active = start < 4800;
        });
        const auto left = delayed (input.left, latency);
        const auto right = delayed (input.right, latency);
        for (size_t i = (size_t) total - 4800; i < (size_t) total; ++i)
        {
            // Mid/Side decodes (L+R)/2 + (L-R)/2, exact only to a rounding.
            const float tolerance = mode == 2 ? 1e-7f : 0.0f;
            ASSERT_NEAR (out.left[i], left[i], tolerance) << mode << " " << i;
            ASSERT_NEAR (out.right[i], right[i], tolerance) << mode << " " << i;
        }
    }
}

TEST (CompressorEngine, MixZeroGivesTheDelayedDrySignal)
{
    const auto input = programme (9600);
    // Because the mix is 0 before the first block, no ramp shows. The output is the delayed dry
    // signal exactly from sample 0.
    for (int mode : { 0, 1 })
    {
        auto engine = makeEngine (fs, 2, 512, [mode] (CompressorEngine& e) { configureBusy (e, mode); e.mix = 0.0f; });
        const auto out = run (*engine, input, 512);
        EXPECT_EQ (out.left, delayed (input.left, 29)) << mode;
        EXPECT_EQ (out.right, delayed (input.right, 29)) << mode;
    }
}

TEST (CompressorEngine, HalfMixIsTheAverageOfDelayedDryAndProcessed)
{
    const auto input = programme (9600);
    auto wet = makeEngine (fs, 2, 512, [] (CompressorEngine& e) { configureBusy (e, 1); e.mix = 1.0f; });
    auto half = makeEngine (fs, 2, 512, [] (CompressorEngine& e) { configureBusy (e, 1); e.mix = 0.5f; });
    const auto processed = run (*wet, input, 512);
    const auto out = run (*half, input, 512);
    const auto dryLeft = delayed (input.left, 29);
    for (size_t i = 0; i < input.size(); ++i)
        ASSERT_EQ (out.left[i], (processed.left[i] - dryLeft[i]) * 0.5f + dryLeft[i]) << i;
}

TEST (CompressorEngine, MixRampsLinearlyOverFiftyMilliseconds)
{
    // The engine is built at mix 1, and the mix is lowered to 0 before any audio runs.
    auto engine = makeEngine (fs, 2, 512, [] (CompressorEngine& e) { configureBusy (e, 0); e.mix = 1.0f; });
    const auto input = programme (4800);
    engine->mix = 0.0f;
    float expected = 1.0f;
    for (size_t start = 0; start < input.size(); start += 100)
    {
        Stereo block { std::vector<float> (input.left.begin() + (long) start, input.left.begin() + (long) start + 100),
                       std::vector<float> (input.right.begin() + (long) start, input.right.begin() + (long) start + 100) };
        run (*engine, block, 100);
        for (int i = 0; i < 100; ++i)
            expected = std::max (0.0f, expected - probe (*engine).mixStep());
        ASSERT_EQ (probe (*engine).mixCurrent(), expected) << start;
    }
    EXPECT_EQ (probe (*engine).mixCurrent(), 0.0f);
    // A step of 1/2400 means the ramp takes 2400 samples (50 ms), so it ends at 0 well before 4800
    // samples.
    EXPECT_EQ (probe (*engine).mixStep(), 1.0f / 2400.0f);
}

// With Key Listen fully on, the output is the key the cells detect: here the
// external key through the key filter, delayed by the latency.
TEST (CompressorEngine, KeyListenOutputsTheFilteredKey)
{
    const auto input = programme (9600);
    const auto key = programme (9600, fs, 0.3, 11);
    auto engine = makeEngine (fs, 2, 512, [] (CompressorEngine& e) {
        configureBusy (e, 0);
        e.keySettings.externalKey = true;
        // The -6 dB external key gain is part of keySettings, so the reference chain below applies
        // it too.
        e.keySettings.externalKeyDb = -6.0;
        e.listen = 1.0f;
    });
    const auto out = run (*engine, input, 512, &key);

    // A separate KeyFilterChain with the engine's keySettings filters the whole input and key in
    // one block. The engine output from sample 29 on must match it, delayed by 29, within 1e-6.
    KeyFilterChain chain;
    chain.prepare (fs, 9600);
    chain.setSettings (engine->keySettings, false);
    chain.reset();
    const float* in[2] { input.left.data(), input.right.data() };
    const float* keys[2] { key.left.data(), key.right.data() };
    float* const* filtered = chain.process (in, keys, 2, 9600);
    ASSERT_NE (filtered, nullptr);
    for (size_t i = 29; i < input.size(); ++i)
    {
        ASSERT_NEAR (out.left[i], filtered[0][i - 29], 1e-6f) << i;
        ASSERT_NEAR (out.right[i], filtered[1][i - 29], 1e-6f) << i;
    }
}

// In Mid/Side the cells detect the mid and side of the key, and Key Listen
// decodes them back to left and right.
TEST (CompressorEngine, MidSideKeyListenDecodesTheKeyBackToLeftAndRight)
{
    const auto input = programme (4800);
    const auto key = programme (4800, fs, 0.3, 13);
    auto engine = makeEngine (fs, 2, 512, [] (CompressorEngine& e) {
        configureBusy (e, 2);
        // Default keySettings leave the key unfiltered, so the output must be the raw key delayed
        // by 29. This holds only if the mid/side encode and decode cancel to within 1e-6.
        e.keySettings = {};
        e.keySettings.externalKey = true;
        e.listen = 1.0f;
    });
    const auto out = run (*engine, input, 512, &key);
    for (size_t i = 29; i < input.size(); ++i)
    {
        ASSERT_NEAR (out.left[i], key.left[i - 29], 1e-6f) << i;
        ASSERT_NEAR (out.right[i], key.right[i - 29], 1e-6f) << i;
    }
}

TEST (CompressorEngine, KeyListenCrossfadesOverTenMilliseconds)
{
    const auto input = programme (2400);
    auto engine = makeEngine (fs, 2, 512, [] (CompressorEngine& e) { configureBusy (e, 0); });
    engine->listen = 1.0f;
    // 479 samples leave listenMix just short of 1. Two more samples pass the 480-sample (10 ms)
    // ramp, so it reaches 1 exactly.
    run (*engine, Stereo { std::vector<float> (input.left.begin(), input.left.begin() + 479),
                           std::vector<float> (input.right.begin(), input.right.begin() + 479) }, 479);
    EXPECT_LT (probe (*engine).listenMix(), 1.0f);
    run (*engine, Stereo { std::vector<float> (input.left.begin(), input.left.begin() + 2),
                           std::vector<float> (input.right.begin(), input.right.begin() + 2) }, 2);
    EXPECT_EQ (probe (*engine).listenMix(), 1.0f);
}

// Every input and key sample that is not finite or of magnitude 10000 or more
// is silence: the output equals the output for a zero in its place.
TEST (CompressorEngine, NonFiniteAndOverRangeSamplesAreSilence)
{
    // -10000 is included to show that a magnitude of exactly 10000 already counts as over range.
    const float bad[] { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                        -std::numeric_limits<float>::infinity(), 12000.0f, -10000.0f };
    const auto clean = programme (9600);
    const auto cleanKey = programme (9600, fs, 0.3, 17);
    for (int mode : { 0, 1, 2 })
    {
        for (bool filtered : { false, true })
        {
            auto dirty = clean;
            auto dirtyKey = cleanKey;
            auto zeroed = clean;
            auto zeroedKey = cleanKey;
            // Five bad values are placed 613 samples apart from sample 1000 in the left channel.
            // They appear 7 samples later in the right channel and 50 later in the key's left
            // channel, each in a rotated order. The zeroed copies hold 0 at the same places.
            for (size_t k = 0; k < 5; ++k)
            {
                const size_t i = 1000 + 613 * k;
                dirty.left[i] = bad[k];
                dirty.right[i + 7] = bad[(k + 2) % 5];
                dirtyKey.left[i + 50] = bad[(k + 1) % 5];
                zeroed.left[i] = 0.0f;
                zeroed.right[i + 7] = 0.0f;
                zeroedKey.left[i + 50] = 0.0f;
            }
            // Each mode is run both with the busy key filter on the external key and with default
            // key settings on the internal key.
            const auto setup = [mode, filtered] (CompressorEngine& e) {
                configureBusy (e, mode);
                if (! filtered)
                    e.keySettings = {};
                e.keySettings.externalKey = filtered;
                e.keyScopeCaptureEnabled = true;
            };
            auto a = makeEngine (fs, 2, 512, setup);
            auto b = makeEngine (fs, 2, 512, setup);
            const auto outA = run (*a, dirty, 512, &dirtyKey, [] (CompressorEngine& e, size_t start) {
                // Key Listen turns on at 4800, so the sanitising is checked both in the processed
                // output and in the listened key.
                e.listen = start >= 4800 ? 1.0f : 0.0f;
            });
            const auto outB = run (*b, zeroed, 512, &zeroedKey, [] (CompressorEngine& e, size_t start) {
                e.listen = start >= 4800 ? 1.0f : 0.0f;
            });
            EXPECT_EQ (outA.left, outB.left) << mode << filtered;
            EXPECT_EQ (outA.right, outB.right) << mode << filtered;
            // The key scope must also see zeros in place of the bad samples.
            for (size_t i = 0; i < CompressorEngine::keyScopeSize; ++i)
                ASSERT_EQ (a->keyScope[i], b->keyScope[i]) << mode << filtered << i;
        }
    }
}

TEST (CompressorEngine, HistoryWritesOneEntryPerIntervalAcrossBlocks)
{
    auto engine = makeEngine (fs, 2, 512, [] (CompressorEngine& e) { configureBusy (e, 1); });
    engine->grHistoryCaptureEnabled = true;
    const auto input = programme (24000);
    std::vector<std::uint32_t> counts;
    // The callback records the write count as each 100-sample block begins.
    run (*engine, input, 100, nullptr, [&] (CompressorEngine& e, size_t) { counts.push_back (e.grHistoryWriteCount.load()); });
    // One entry per 240 samples (5 ms) gives 24000 / 240 = 100 entries.
    EXPECT_EQ (engine->grHistoryWriteCount.load(), 100u);
    // Blocks of 100 samples: after block b, floor(100 b / 240) entries.
    for (size_t b = 0; b < counts.size(); ++b)
        ASSERT_EQ (counts[b], (std::uint32_t) (100 * b / 240)) << b;
    bool anyReduction = false;
    for (std::uint32_t i = 0; i < 100; ++i)
    {
        // Entries are stored as non-negative dB of reduction. The busy material must produce at
        // least one entry above 1 dB.
        ASSERT_GE (engine->grHistory[i].channel1Db, 0.0f);
        ASSERT_GE (engine->grHistory[i].channel2Db, 0.0f);
        anyReduction = anyReduction || engine->grHistory[i].channel1Db > 1.0f;
    }
    EXPECT_TRUE (anyReduction);

    // Capture off freezes the counter.
    engine->grHistoryCaptureEnabled = false;
    run (*engine, input, 100);
    EXPECT_EQ (engine->grHistoryWriteCount.load(), 100u);
}

TEST (CompressorEngine, HistoryCountWrapsWithoutLeavingTheRing)
{
    auto engine = makeEngine (fs, 2, 512, [] (CompressorEngine& e) { configureBusy (e, 0); });
    engine->grHistoryCaptureEnabled = true;
    // The count starts at 0xffffffff. The 480 samples write two entries, so it wraps to 1.
    engine->grHistoryWriteCount = 0xffffffffu;
    engine->keyScopeCaptureEnabled = true;
    engine->keyScopeWriteIndex = 8190;
    run (*engine, programme (480), 480);
    EXPECT_EQ (engine->grHistoryWriteCount.load(), 1u);
    // The first write after the wrap lands at index 4095, so the ring index comes from the count
    // without leaving the ring.
    EXPECT_NE (engine->grHistory[4095].channel1Db, 0.0f);
    // The key scope index starts at 8190 and, after 480 samples, wraps modulo 8192 to 478.
    EXPECT_EQ (engine->keyScopeWriteIndex.load(), (8190 + 480) % 8192);
}

TEST (CompressorEngine, StereoHistoryAndMetersComeFromTheLinkedCell)
{
    auto engine = makeEngine (fs, 2, 512, [] (CompressorEngine& e) { configureBusy (e, 0); });
    engine->grHistoryCaptureEnabled = true;
    run (*engine, programme (4800), 480);
    // In mode 0 one linked cell drives both channels, so each history entry holds equal channel
    // values.
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ (engine->grHistory[i].channel1Db, engine->grHistory[i].channel2Db);
}

TEST (CompressorEngine, LevelSumsAreTakenBeforeKeyListen)
{
    const auto input = programme (4800);
    auto listening = makeEngine (fs, 2, 4800, [] (CompressorEngine& e) { configureBusy (e, 0); e.listen = 1.0f; });
    auto plain = makeEngine (fs, 2, 4800, [] (CompressorEngine& e) { configureBusy (e, 0); });
    const auto out = run (*plain, input, 4800);
    run (*listening, input, 4800);
    double left = 0.0;
    for (float v : out.left)
        left += std::abs ((double) v);
    // levelSums[0] is the same with Key Listen on and equals the summed absolute left output
    // within a relative 1e-9. It is therefore taken from the processed output before listen
    // replaces it.
    EXPECT_EQ (listening->levelSums[0], plain->levelSums[0]);
    EXPECT_NEAR (plain->levelSums[0], left, 1e-9 * left);
    // blockSize records the length of the last block processed.
    EXPECT_EQ (plain->blockSize, 4800);
}

TEST (CompressorEngine, EmptyBlocksOnlyClearTheLevels)
{
    auto engine = makeEngine (fs, 2, 512);
    run (*engine, programme (512), 512);
    float* const channels[2] { nullptr, nullptr };
    // A zero-length block with null channel pointers must leave the buffers untouched and reset
    // levelSums[0] and blockSize to 0.
    engine->process (channels, 0);
    EXPECT_EQ (engine->levelSums[0], 0.0);
    EXPECT_EQ (engine->blockSize, 0);
}

// Which cell of the running instance hands its state to each cell of the new
// one, and whether the hand-over waits for the end of the warm-up.
TEST (CompressorEngine, SwitchChoosesSourceCellsAndDefersUnlikeSettings)
{
    struct Case
    {
        int from, to;
        // secondReduction is the first value of channelSettings[1]. Pairs of cases differing only
        // in 0.6 or 0.4 show when a copy is deferred: for example 1 to 0 copies at once with 0.6
        // but waits with 0.4.
        double secondReduction;
        CompressorEngine::SourceCell source0, source1;
        bool deferred0, deferred1;
    };
    // The right channel is the louder one, so its cell reduces more.
    constexpr auto linked = CompressorEngine::linkedSource;
    constexpr auto leftOrMid = CompressorEngine::leftOrMidSource;
    constexpr auto rightOrSide = CompressorEngine::rightOrSideSource;
    const Case cases[] {
        { 0, 1, 0.6, linked, linked, false, false },
        { 0, 1, 0.4, linked, linked, false, true },
        { 0, 2, 0.6, linked, linked, false, true },
        { 1, 0, 0.6, rightOrSide, linked, false, false },
        { 1, 0, 0.4, rightOrSide, linked, true, false },
        { 1, 2, 0.6, rightOrSide, leftOrMid, false, true },
        { 2, 1, 0.6, leftOrMid, leftOrMid, false, false },
    };
    auto input = programme (9600);
    for (auto& v : input.left)
        v *= 0.3f;
    for (auto& v : input.right)
        v *= 1.5f;
    // For Mid/Side make the mid the louder part.
    auto midHeavy = programme (9600);
    // Copying left into right makes the side zero, so the mid cell is the louder one.
    midHeavy.right = midHeavy.left;

    for (const auto& c : cases)
    {
        auto engine = makeEngine (fs, 2, 512, [&] (CompressorEngine& e) {
            e.stereoMode = c.from;
            e.channelSettings[0] = { 0.6, 0.4, false };
            e.channelSettings[1] = { c.secondReduction, 0.4, false };
        });
        // After a full run in the from mode, one sample in the to mode starts the switch and its
        // warm-up.
        run (*engine, c.from == 2 ? midHeavy : input, 512);
        engine->stereoMode = c.to;
        run (*engine, programme (1), 1);

        const auto& idle = engine->instances[1];
        EXPECT_EQ (probe (*engine).switchState(), CompressorEngine::warmUpState);
        EXPECT_EQ (probe (*engine).sourceCell (0), c.source0) << c.from << c.to;
        // With target mode 0 only sourceCell (0) is compared.
        if (c.to != 0)
            EXPECT_EQ (probe (*engine).sourceCell (1), c.source1) << c.from << c.to;
        EXPECT_EQ (probe (*engine).deferredCopy (0), c.deferred0) << c.from << c.to;
        EXPECT_EQ (probe (*engine).deferredCopy (1), c.deferred1) << c.from << c.to;
        // An immediate copy must leave state in the new instance: the first element's slow plus
        // memory[0] must be above zero. This uses cell 0 for mode 0 and cell 1 otherwise.
        if (! c.deferred0)
            EXPECT_GT (idle.cells[c.to == 0 ? 0 : 1].elements[0].slow + idle.cells[c.to == 0 ? 0 : 1].elements[0].memory[0], 0.0)
                << c.from << c.to;

        // After the 1440-sample warm-up the switch is crossfading, and every deferred copy must
        // have been made.
        run (*engine, programme (1440), 1440);
        EXPECT_EQ (probe (*engine).switchState(), CompressorEngine::crossfadeState);
        EXPECT_FALSE (probe (*engine).deferredCopy (0));
        EXPECT_FALSE (probe (*engine).deferredCopy (1));
    }
}
