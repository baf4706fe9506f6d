// The processor in process: what it tells the host, its buses and latency, the
// key input and what a block publishes for the meters.
#include "processor/VantorProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>

namespace
{
using Set = juce::AudioChannelSet;

// Builds a layout with the main bus as both the first input and the only output, and the key as
// the second input bus.
juce::AudioProcessor::BusesLayout makeLayout (const Set& main, const Set& key)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (main);
    layout.inputBuses.add (key);
    layout.outputBuses.add (main);
    return layout;
}

struct ProcessorFixture : ::testing::Test
{
    void arrange (const Set& main, const Set& key)
    {
        // A failed assert here returns only from arrange, so the calling test keeps running after
        // a rejected layout.
        ASSERT_TRUE (processor.setBusesLayout (makeLayout (main, key)));
    }

    void prepare (double sampleRate = 48000.0, int blockSize = 512)
    {
        processor.prepareToPlay (sampleRate, blockSize);
    }

    juce::AudioBuffer<float> makeBuffer (int numSamples, float value) const
    {
        // The buffer spans every enabled input channel, main first and key after, so a stereo main
        // with a stereo key gives 4 channels with the key on 2 and 3. Each channel is a sine
        // shifted by 7 samples per channel, and a value of 0 gives silence.
        juce::AudioBuffer<float> buffer (processor.getTotalNumInputChannels(), numSamples);
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            for (int i = 0; i < numSamples; ++i)
                buffer.setSample (c, i, value * std::sin (0.05f * (float) (i + 7 * c)));
        return buffer;
    }

    void process (juce::AudioBuffer<float>& buffer)
    {
        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);
    }

    void setParameter (const char* id, float realValue)
    {
        auto* parameter = processor.parameterState.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (realValue));
    }

    // The raw value the block path reads, written as a host could leave it.
    void setRaw (const char* id, float value)
    {
        // Unlike setParameter, this skips convertTo0to1 and any clamping, so NaN or out-of-range
        // values reach the block exactly as stored.
        processor.parameterState.getRawParameterValue (id)->store (value);
    }

    static double maxAbs (const juce::AudioBuffer<float>& buffer, int channel, int start, int count)
    {
        double peak = 0.0;
        // Scans samples start through start + count − 1 of one channel, in double.
        for (int i = start; i < start + count; ++i)
            peak = std::max (peak, (double) std::abs (buffer.getSample (channel, i)));
        return peak;
    }

    // Google Test builds a new fixture for each test, so each test starts from a freshly
    // constructed processor.
    VantorProcessor processor;
};
} // namespace

TEST_F (ProcessorFixture, DescribesItselfToTheHost)
{
    EXPECT_EQ (processor.getName(), "Vantor");
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.supportsDoublePrecisionProcessing());
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getProgramName (0), "");
    EXPECT_EQ (processor.getBypassParameter(), processor.parameterState.getParameter ("bypass"));
    ASSERT_EQ (processor.getBusCount (true), 2);
    EXPECT_EQ (processor.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (processor.getBus (true, 1)->getName(), "Sidechain");
    EXPECT_FALSE (processor.getBus (true, 1)->isEnabled());
    // The sidechain starts disabled but offers stereo once a host enables it.
    EXPECT_EQ (processor.getBus (true, 1)->getDefaultLayout(), Set::stereo());
}

TEST_F (ProcessorFixture, AcceptsEqualMonoOrStereoMainBusesAndASmallSidechain)
{
    struct Case { Set in, out, key; bool accepted; };
    // Accepted: a main input equal to the output, mono or stereo, with a key that is disabled,
    // mono or stereo. Rejected: mismatched main sides, a 5.1 main, an LCR key, and everything
    // disabled.
    const Case cases[] = {
        { Set::mono(), Set::mono(), Set::disabled(), true },
        { Set::stereo(), Set::stereo(), Set::disabled(), true },
        { Set::stereo(), Set::stereo(), Set::mono(), true },
        { Set::stereo(), Set::stereo(), Set::stereo(), true },
        { Set::mono(), Set::mono(), Set::stereo(), true },
        { Set::mono(), Set::stereo(), Set::disabled(), false },
        { Set::stereo(), Set::mono(), Set::disabled(), false },
        { Set::create5point1(), Set::create5point1(), Set::disabled(), false },
        { Set::stereo(), Set::stereo(), Set::createLCR(), false },
        { Set::disabled(), Set::disabled(), Set::disabled(), false },
    };
    for (const auto& c : cases)
    {
        auto layout = makeLayout (c.in, c.key);
        // The output is replaced after makeLayout so input and output can differ.
        layout.outputBuses.getReference (0) = c.out;
        EXPECT_EQ (processor.checkBusesLayoutSupported (layout), c.accepted)
            << c.in.getDescription() << " / " << c.out.getDescription() << " / " << c.key.getDescription();
    }
}

TEST_F (ProcessorFixture, ReportsTheOversamplingLatencyForTheRate)
{
    // 44.1 and 48 kHz report 29 samples, and 88.2 and 96 kHz report 23; the one processor is
    // prepared again for each rate.
    const std::pair<double, int> cases[] = { { 44100.0, 29 }, { 48000.0, 29 }, { 88200.0, 23 }, { 96000.0, 23 } };
    for (const auto& [rate, latency] : cases)
    {
        prepare (rate);
        EXPECT_EQ (processor.getLatencySamples(), latency) << rate;
    }
}

TEST_F (ProcessorFixture, LeavesBlocksUntouchedBeforePrepare)
{
    auto buffer = makeBuffer (256, 0.5f);
    // Kept for comparison, since processBlock works in place.
    const auto original = buffer;
    process (buffer);
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            ASSERT_EQ (buffer.getSample (c, i), original.getSample (c, i));
    // The meters stay zero as well: no block before prepare publishes anything.
    EXPECT_EQ (processor.levelAccumulators[0].load(), 0u);
    EXPECT_EQ (processor.gainReductionDb[0].load(), 0.0f);
}

TEST_F (ProcessorFixture, KeyPeakCountsOnlyFiniteSamplesBelowTenThousand)
{
    arrange (Set::stereo(), Set::stereo());
    prepare();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Each case puts one sample in channel 3, the second key channel, within an otherwise silent
    // block. The peak is its absolute value, while values of 10000 and up, infinities and NaN
    // count as 0.
    const std::pair<float, float> cases[] = {
        { 9999.0f, 9999.0f }, { 10000.0f, 0.0f }, { inf, 0.0f }, { -inf, 0.0f }, { nan, 0.0f },
        { -0.25f, 0.25f }, { 0.0f, 0.0f },
    };
    for (const auto& [sample, peak] : cases)
    {
        auto buffer = makeBuffer (64, 0.0f);
        buffer.setSample (3, 10, sample);
        // Cleared before each block so the reading is that block's own peak.
        processor.sidechainPeak.store (0.0f);
        process (buffer);
        EXPECT_TRUE (processor.sidechainPresent.load());
        EXPECT_EQ (processor.sidechainPeak.load(), peak) << sample;
    }
}

TEST_F (ProcessorFixture, ZeroesTheSidechainChannelsAfterTheEngine)
{
    arrange (Set::stereo(), Set::stereo());
    prepare();
    auto buffer = makeBuffer (128, 0.5f);
    ASSERT_EQ (buffer.getNumChannels(), 4);
    process (buffer);
    EXPECT_EQ (maxAbs (buffer, 2, 0, 128), 0.0);
    EXPECT_EQ (maxAbs (buffer, 3, 0, 128), 0.0);
    // Processing zeroes the key channels, so the expected peak is taken from a fresh buffer, which
    // makeBuffer builds identically.
    EXPECT_EQ (processor.sidechainPeak.load(), (float) maxAbs (makeBuffer (128, 0.5f), 2, 0, 128));
}

TEST_F (ProcessorFixture, DisabledSidechainGivesNoKeyAndKeepsTheOldPeak)
{
    arrange (Set::stereo(), Set::disabled());
    prepare();
    processor.sidechainPeak.store (0.75f);
    auto buffer = makeBuffer (64, 0.5f);
    process (buffer);
    EXPECT_FALSE (processor.sidechainPresent.load());
    // With no key bus the peak is not written, so the 0.75 from before the block stays.
    EXPECT_EQ (processor.sidechainPeak.load(), 0.75f);
    EXPECT_EQ (processor.engine.keyInputs[0], nullptr);
}

TEST_F (ProcessorFixture, MonoSidechainFeedsBothKeyInputs)
{
    arrange (Set::stereo(), Set::mono());
    prepare();
    auto buffer = makeBuffer (64, 0.5f);
    // A stereo main plus a mono key gives 3 channels; both key inputs point at the one key
    // channel.
    ASSERT_EQ (buffer.getNumChannels(), 3);
    process (buffer);
    EXPECT_NE (processor.engine.keyInputs[0], nullptr);
    EXPECT_EQ (processor.engine.keyInputs[0], processor.engine.keyInputs[1]);
}

TEST_F (ProcessorFixture, MonoMainBusMetersTheOneChannelTwice)
{
    arrange (Set::mono(), Set::disabled());
    prepare();
    auto buffer = makeBuffer (300, 0.5f);
    process (buffer);
    // Each level accumulator packs a sample count and a sum into one atomic value, read apart by
    // levelCountOf and levelSumOf; 300 is the block's sample count.
    const auto first = processor.levelAccumulators[0].load();
    EXPECT_EQ (VantorProcessor::levelCountOf (first), 300.0f);
    EXPECT_GT (VantorProcessor::levelSumOf (first), 0.0f);
    // The mono channel fills both meter slots with the same packed value.
    EXPECT_EQ (processor.levelAccumulators[1].load(), first);
    EXPECT_EQ (processor.gainReductionDb[0].load(), processor.gainReductionDb[1].load());
}

TEST_F (ProcessorFixture, BypassMetersNoReductionButKeepsSummingLevels)
{
    prepare();
    // Reduction at its maximum would show in the meters if the engine ran.
    setParameter ("reduction", 1.0f);
    setParameter ("bypass", 1.0f);
    for (int block = 0; block < 3; ++block)
    {
        auto buffer = makeBuffer (512, 0.9f);
        process (buffer);
    }
    EXPECT_EQ (processor.gainReductionDb[0].load(), 0.0f);
    EXPECT_EQ (processor.gainReductionDb[1].load(), 0.0f);
    // 1536 is 3 blocks of 512, so levels keep summing across blocks while bypassed, even though
    // the meters show no reduction and the engine is inactive.
    EXPECT_EQ (VantorProcessor::levelCountOf (processor.levelAccumulators[0].load()), 1536.0f);
    EXPECT_FALSE (processor.engine.active);
}

TEST_F (ProcessorFixture, ConvertsRawValuesForTheEngine)
{
    prepare();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case { const char* id; float raw; std::function<bool (const CompressorEngine&)> holds; };
    // stereo rounds to the nearest mode and clamps to 0..2 (2.6, 1.5 and 7 all give 2; −0.4 gives
    // 0), and scHz below 20 means off. Slope steps 0, 1 and 2 give 6, 12 and 24 dB, with 5 clamped
    // to 24. mix clamps to 0..1, mode switches to limit at 0.5, and listen 0.5 reads as 1. NaN
    // reads as the parameter's default, so lpSlope gives 12 dB and reduction gives 0.277466.
    const Case cases[] = {
        { "stereo", 2.6f, [] (const CompressorEngine& e) { return e.stereoMode == 2; } },
        { "stereo", -0.4f, [] (const CompressorEngine& e) { return e.stereoMode == 0; } },
        { "stereo", 1.5f, [] (const CompressorEngine& e) { return e.stereoMode == 2; } },
        { "stereo", 7.0f, [] (const CompressorEngine& e) { return e.stereoMode == 2; } },
        { "stereo", nan, [] (const CompressorEngine& e) { return e.stereoMode == 0; } },
        { "scHz", 19.9f, [] (const CompressorEngine& e) { return e.keySettings.highPassHz == 0.0; } },
        { "scHz", 20.0f, [] (const CompressorEngine& e) { return e.keySettings.highPassHz == 20.0; } },
        { "scSlope", 1.0f, [] (const CompressorEngine& e) { return e.keySettings.highPassSlope == 12; } },
        { "scSlope", 5.0f, [] (const CompressorEngine& e) { return e.keySettings.highPassSlope == 24; } },
        { "lpSlope", 0.0f, [] (const CompressorEngine& e) { return e.keySettings.lowPassSlope == 6; } },
        { "lpSlope", nan, [] (const CompressorEngine& e) { return e.keySettings.lowPassSlope == 12; } },
        { "mix", 1.5f, [] (const CompressorEngine& e) { return e.mix == 1.0f; } },
        { "mix", -0.5f, [] (const CompressorEngine& e) { return e.mix == 0.0f; } },
        { "mix", nan, [] (const CompressorEngine& e) { return e.mix == 1.0f; } },
        { "mode", 0.5f, [] (const CompressorEngine& e) { return e.channelSettings[0].limit; } },
        { "mode2", 0.49f, [] (const CompressorEngine& e) { return ! e.channelSettings[1].limit; } },
        { "reduction", nan, [] (const CompressorEngine& e) { return e.channelSettings[0].reduction == (double) 0.277466f; } },
        { "gain2", 0.75f, [] (const CompressorEngine& e) { return e.channelSettings[1].gain == 0.75; } },
        { "listen", 0.5f, [] (const CompressorEngine& e) { return e.listen == 1.0f; } },
        { "extKey", 1.0f, [] (const CompressorEngine& e) { return e.keySettings.externalKey; } },
        { "extDb", nan, [] (const CompressorEngine& e) { return e.keySettings.externalKeyDb == 0.0; } },
        { "bellQ", 2.0f, [] (const CompressorEngine& e) { return e.keySettings.bellQ == 2.0; } },
        { "match", 1.0f, [] (const CompressorEngine& e) { return e.matchEnabled; } },
    };
    // Each case processes a block so the engine picks up the raw value, then restores the stored
    // value for the next case.
    for (const auto& c : cases)
    {
        const float before = processor.parameterState.getRawParameterValue (c.id)->load();
        setRaw (c.id, c.raw);
        auto buffer = makeBuffer (32, 0.1f);
        process (buffer);
        EXPECT_TRUE (c.holds (processor.engine)) << c.id << " = " << c.raw;
        setRaw (c.id, before);
    }
}

// Each of the 28 parameters the engine reads lands in its own setting: a
// distinct value set on one parameter shows in that setting.
TEST_F (ProcessorFixture, EachMainAndKeyParameterReachesItsOwnSetting)
{
    prepare();
    using Setting = std::function<double (const CompressorEngine&)>;
    struct Case { const char* id; float raw; Setting setting; double expected; };
    // Values built from floats such as 0.61f match the engine's double exactly, since the stored
    // raw value is a float widened to double. scSlope 2 and lpSlope 2 read as 24 dB.
    const Case cases[] = {
        { "reduction", 0.61f, [] (const CompressorEngine& e) { return e.channelSettings[0].reduction; }, 0.61f },
        { "gain", 0.62f, [] (const CompressorEngine& e) { return e.channelSettings[0].gain; }, 0.62f },
        { "mode", 1.0f, [] (const CompressorEngine& e) { return e.channelSettings[0].limit ? 1.0 : 0.0; }, 1.0 },
        { "reduction2", 0.63f, [] (const CompressorEngine& e) { return e.channelSettings[1].reduction; }, 0.63f },
        { "gain2", 0.64f, [] (const CompressorEngine& e) { return e.channelSettings[1].gain; }, 0.64f },
        { "mode2", 1.0f, [] (const CompressorEngine& e) { return e.channelSettings[1].limit ? 1.0 : 0.0; }, 1.0 },
        { "stereo", 1.0f, [] (const CompressorEngine& e) { return e.stereoMode; }, 1.0 },
        { "mix", 0.65f, [] (const CompressorEngine& e) { return e.mix; }, 0.65f },
        { "match", 1.0f, [] (const CompressorEngine& e) { return e.matchEnabled ? 1.0 : 0.0; }, 1.0 },
        { "scHz", 66.0f, [] (const CompressorEngine& e) { return e.keySettings.highPassHz; }, 66.0 },
        { "scSlope", 2.0f, [] (const CompressorEngine& e) { return e.keySettings.highPassSlope; }, 24.0 },
        { "emph", 3.5f, [] (const CompressorEngine& e) { return e.keySettings.emphasisDb; }, 3.5 },
        { "extKey", 1.0f, [] (const CompressorEngine& e) { return e.keySettings.externalKey ? 1.0 : 0.0; }, 1.0 },
        { "extDb", -7.5f, [] (const CompressorEngine& e) { return e.keySettings.externalKeyDb; }, -7.5 },
        { "listen", 1.0f, [] (const CompressorEngine& e) { return e.listen; }, 1.0 },
        { "lsOn", 1.0f, [] (const CompressorEngine& e) { return e.keySettings.lowShelfOn ? 1.0 : 0.0; }, 1.0 },
        { "lsHz", 321.0f, [] (const CompressorEngine& e) { return e.keySettings.lowShelfHz; }, 321.0 },
        { "lsDb", -4.5f, [] (const CompressorEngine& e) { return e.keySettings.lowShelfDb; }, -4.5 },
        { "bellOn", 1.0f, [] (const CompressorEngine& e) { return e.keySettings.bellOn ? 1.0 : 0.0; }, 1.0 },
        { "bellHz", 2345.0f, [] (const CompressorEngine& e) { return e.keySettings.bellHz; }, 2345.0 },
        { "bellDb", 5.5f, [] (const CompressorEngine& e) { return e.keySettings.bellDb; }, 5.5 },
        { "bellQ", 3.25f, [] (const CompressorEngine& e) { return e.keySettings.bellQ; }, 3.25 },
        { "hsOn", 1.0f, [] (const CompressorEngine& e) { return e.keySettings.highShelfOn ? 1.0 : 0.0; }, 1.0 },
        { "hsHz", 7654.0f, [] (const CompressorEngine& e) { return e.keySettings.highShelfHz; }, 7654.0 },
        { "hsDb", -6.5f, [] (const CompressorEngine& e) { return e.keySettings.highShelfDb; }, -6.5 },
        { "lpOn", 1.0f, [] (const CompressorEngine& e) { return e.keySettings.lowPassOn ? 1.0 : 0.0; }, 1.0 },
        { "lpHz", 12345.0f, [] (const CompressorEngine& e) { return e.keySettings.lowPassHz; }, 12345.0 },
        { "lpSlope", 2.0f, [] (const CompressorEngine& e) { return e.keySettings.lowPassSlope; }, 24.0 },
    };
    // 28 covers every compressor and key parameter in the layout except bypass and meter.
    ASSERT_EQ (std::size (cases), 28u);
    for (const auto& c : cases)
    {
        const float before = processor.parameterState.getRawParameterValue (c.id)->load();
        auto buffer = makeBuffer (32, 0.1f);
        process (buffer);
        // The setting's value before the change, read after a block at the current raw value. It
        // must differ from expected, so the match below cannot be a coincidence.
        const double unset = c.setting (processor.engine);
        setRaw (c.id, c.raw);
        process (buffer);
        EXPECT_NE (unset, c.expected) << c.id;
        EXPECT_EQ (c.setting (processor.engine), c.expected) << c.id;
        setRaw (c.id, before);
    }
}

TEST_F (ProcessorFixture, NonFiniteHostValuesNeverStopTheAudio)
{
    prepare();
    // setValue writes NaN as the normalised value of every parameter, bypass included, for one
    // block before the defaults return.
    for (auto* parameter : processor.getParameters())
        parameter->setValue (std::numeric_limits<float>::quiet_NaN());

    auto buffer = makeBuffer (512, 0.5f);
    process (buffer);
    for (auto* parameter : processor.getParameters())
        parameter->setValue (parameter->getDefaultValue());

    // 200 blocks of 512 are 102400 samples, about 2.1 s at 48 kHz. After them the gain reduction
    // must be finite and the output still above 0.01, so the audio has recovered from the NaN
    // block.
    for (int block = 0; block < 200; ++block)
    {
        buffer = makeBuffer (512, 0.5f);
        process (buffer);
    }
    EXPECT_TRUE (std::isfinite (processor.gainReductionDb[0].load()));
    const double peak = maxAbs (buffer, 0, 0, 512);
    EXPECT_TRUE (std::isfinite (peak));
    EXPECT_GT (peak, 0.01);
}

TEST_F (ProcessorFixture, ResetClearsTheEngineUnlessBypassWasJustSwitchedOn)
{
    // A loud block leaves the engine's delay lines full; a silent block after
    // a clear is silent, without one it still carries the delayed tail.
    const auto tailAfterReset = [this] (bool bypassJustBefore, int waitMs) {
        // Each call prepares again and turns bypass off, so the loud block always runs through an
        // active engine and fills its delay lines.
        prepare();
        setParameter ("bypass", 0.0f);
        auto loud = makeBuffer (512, 0.8f);
        process (loud);
        if (bypassJustBefore)
            setParameter ("bypass", 1.0f);
        std::this_thread::sleep_for (std::chrono::milliseconds (waitMs));
        processor.reset();
        auto silent = makeBuffer (512, 0.0f);
        process (silent);
        // Only the first 64 samples of the silent block are checked, where a leftover tail would
        // show.
        return maxAbs (silent, 0, 0, 64);
    };

    // With no bypass, reset clears. With bypass switched on just before reset, the tail survives.
    // With the same switch and 150 ms before reset, the engine is cleared again, so the reset is
    // held back only for a short time after bypass turns on.
    EXPECT_EQ (tailAfterReset (false, 0), 0.0);
    EXPECT_GT (tailAfterReset (true, 0), 0.0);
    EXPECT_EQ (tailAfterReset (true, 150), 0.0);
}

TEST_F (ProcessorFixture, AnEmptyBlockLeavesAResetRequestPending)
{
    prepare();
    auto loud = makeBuffer (512, 0.8f);
    process (loud);
    processor.reset();
    // A block of two channels and zero samples; the reset requested above must still be waiting
    // for the next block that has samples.
    juce::AudioBuffer<float> empty (2, 0);
    process (empty);
    auto silent = makeBuffer (512, 0.0f);
    process (silent);
    EXPECT_EQ (maxAbs (silent, 0, 0, 512), 0.0);
}

TEST_F (ProcessorFixture, FirstBlockAfterPrepareStartsFromAClearedEngine)
{
    prepare();
    auto loud = makeBuffer (512, 0.8f);
    process (loud);
    // A second prepare with no reset call in between must clear what the loud block left.
    prepare();
    auto silent = makeBuffer (512, 0.0f);
    process (silent);
    EXPECT_EQ (maxAbs (silent, 0, 0, 512), 0.0);
}
