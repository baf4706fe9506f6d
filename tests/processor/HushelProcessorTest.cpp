// The Hushel section in the processor: its parameters read into the stage's
// settings, its place after the compressor, and when it is out.

#include "processor/VantorProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

namespace
{
using Settings = std::vector<std::pair<const char*, float>>;

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
// 24576 is exactly 48 blocks of 512, so the block loops in render and throughStage cover the
// buffer with no partial last block; at 48 kHz that is 0.512 s of signal.
constexpr int length = 24576;

// Writes a parameter in its own units: convertTo0to1 maps the real value through the parameter's
// range, so a stepped value such as 3.0 for huHf, or a 0..1 gain, is given as the layout defines
// it. The ID must name a parameter in the state.
void setRealValue (VantorProcessor& processor, const char* id, float realValue)
{
    auto* parameter = processor.parameterState.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (realValue));
}

// Two tones, one low and one high, on both channels of the main bus.
juce::AudioBuffer<float> tones (int channels)
{
    juce::AudioBuffer<float> buffer (channels, length);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < length; ++i)
        {
            const double t = i / sampleRate;
            // Channel 0 carries 90 Hz and channel 1 carries 130 Hz, so swapped or merged channels
            // change the result. Both carry 11 kHz at 0.1 for the high bands, and the peak stays
            // at or below 0.3.
            buffer.setSample (c, i, (float) (0.2 * std::sin (2.0 * juce::MathConstants<double>::pi * (90.0 + 40.0 * c) * t)
                                             + 0.1 * std::sin (2.0 * juce::MathConstants<double>::pi * 11000.0 * t)));
        }
    return buffer;
}

// Renders the tones through a fresh processor with the main bus of `main`
// and the given parameters set, in blocks of `blockSize`.
juce::AudioBuffer<float> render (const Settings& settings, const juce::AudioChannelSet& main = juce::AudioChannelSet::stereo())
{
    // A fresh processor per render keeps any state from one render out of the next, which the
    // bit-exact comparisons between renders rely on.
    auto processor = std::make_unique<VantorProcessor>();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (main);
    // The second input bus is the sidechain, left disabled in every render.
    layout.inputBuses.add (juce::AudioChannelSet::disabled());
    layout.outputBuses.add (main);
    EXPECT_TRUE (processor->setBusesLayout (layout));
    for (const auto& [id, value] : settings)
        setRealValue (*processor, id, value);
    processor->prepareToPlay (sampleRate, blockSize);

    // tones takes the main bus width, so a mono layout renders one channel.
    auto buffer = tones (main.size());
    juce::MidiBuffer midi;
    for (int start = 0; start < length; start += blockSize)
    {
        // The block refers into buffer's own channel data at offset start rather than copying it.
        // processBlock therefore writes its output in place, and buffer holds the whole rendered
        // signal when the loop ends.
        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, blockSize);
        processor->processBlock (block, midi);
    }
    return buffer;
}

// Copies one channel into a vector so EXPECT_EQ compares whole signals sample by sample with exact
// float equality.
std::vector<float> channelOf (const juce::AudioBuffer<float>& buffer, int channel)
{
    const float* p = buffer.getReadPointer (channel);
    return { p, p + buffer.getNumSamples() };
}

// Runs a stage with the given settings over the buffer, as the processor would.
juce::AudioBuffer<float> throughStage (juce::AudioBuffer<float> buffer, const HushelSettings& settings)
{
    // The buffer is taken by value, so the caller's signal stays as it was and the stage works on
    // a copy.
    HushelStage stage;
    stage.setSettings (settings);
    // The channel count passed is the buffer's own: 1 for mono or 2 for stereo.
    stage.prepare (sampleRate, buffer.getNumChannels());
    for (int start = 0; start < length; start += blockSize)
    {
        // For a one-channel buffer both entries point at channel 0, since getNumChannels() - 1 is
        // 0, so the stage always gets two channel pointers.
        float* const channels[2] { buffer.getWritePointer (0) + start,
                                   buffer.getWritePointer (buffer.getNumChannels() - 1) + start };
        stage.process (channels, blockSize);
    }
    return buffer;
}

// Every Hushel control is moved off its default, in parameter units: band and filter steps as
// stepped values, gains on 0..1. shapedSettings spells out the stage settings these read into; for
// example huHf 3 gives a 10 kHz high shelf and huLp 4 an 18 kHz low pass.
const Settings shaped = {
    { "huHf", 3.0f }, { "huHfGain", 1.0f }, { "huMid", 2.0f }, { "huMidGain", 0.2f }, { "huHiQ", 0.0f },
    { "huLf", 1.0f }, { "huLfGain", 0.8f }, { "huHp", 1.0f }, { "huLp", 4.0f },
};

HushelSettings shapedSettings()
{
    HushelSettings s;
    s.on = true;
    s.highShelfHz = 10000.0;
    s.highShelfDb = 10.0;
    s.midHz = 700.0;
    // Gains map as 20 × g − 10 dB, so 0 gives −10, 0.5 gives 0 and 1 gives +10. The float 0.2f is
    // used rather than 0.2 because the parameter holds a float, and 20 × 0.2f − 10 is near but not
    // exactly −6, so the reference gets the value the parameter holds.
    s.midDb = 20.0 * (double) 0.2f - 10.0;
    s.narrowMid = false;
    s.lowShelfHz = 35.0;
    s.lowShelfDb = 20.0 * (double) 0.8f - 10.0;
    s.highPassHz = 45.0;
    s.lowPassHz = 18000.0;
    return s;
}

// Appends more after settings. render applies entries in order, so an ID given in both takes the
// value from more.
Settings with (Settings settings, const Settings& more)
{
    settings.insert (settings.end(), more.begin(), more.end());
    return settings;
}
} // namespace

// Writes each raw value straight into the state's atomic, skipping range conversion, so
// out-of-range and NaN values reach readSettings as a host could leave them. The cases show the
// readings: huHf 0 and huLp 5 or above mean off (0 Hz), and NaN reads as the parameter's default
// (huLp off, 0 dB gain, section on). Gains map 0..1 to −10..+10 dB, so 0.75 gives +5 dB.
TEST (HushelProcessor, ReadsItsParametersIntoTheStagesSettings)
{
    VantorProcessor processor;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case { const char* id; float raw; std::function<bool (const HushelSettings&)> holds; };
    const Case cases[] = {
        { "huHf", 0.0f, [] (const HushelSettings& s) { return s.highShelfHz == 0.0; } },
        { "huHf", 1.0f, [] (const HushelSettings& s) { return s.highShelfHz == 16000.0; } },
        { "huHf", 3.0f, [] (const HushelSettings& s) { return s.highShelfHz == 10000.0; } },
        { "huMid", 1.0f, [] (const HushelSettings& s) { return s.midHz == 360.0; } },
        { "huMid", 6.0f, [] (const HushelSettings& s) { return s.midHz == 7200.0; } },
        { "huLf", 4.0f, [] (const HushelSettings& s) { return s.lowShelfHz == 220.0; } },
        { "huHp", 2.0f, [] (const HushelSettings& s) { return s.highPassHz == 70.0; } },
        { "huLp", 0.0f, [] (const HushelSettings& s) { return s.lowPassHz == 6000.0; } },
        { "huLp", 5.0f, [] (const HushelSettings& s) { return s.lowPassHz == 0.0; } },
        { "huLp", 9.0f, [] (const HushelSettings& s) { return s.lowPassHz == 0.0; } },
        { "huLp", nan, [] (const HushelSettings& s) { return s.lowPassHz == 0.0; } },
        { "huHfGain", 0.0f, [] (const HushelSettings& s) { return s.highShelfDb == -10.0; } },
        { "huMidGain", 1.0f, [] (const HushelSettings& s) { return s.midDb == 10.0; } },
        { "huLfGain", 0.75f, [] (const HushelSettings& s) { return s.lowShelfDb == 5.0; } },
        { "huLfGain", nan, [] (const HushelSettings& s) { return s.lowShelfDb == 0.0; } },
        { "huHiQ", 0.0f, [] (const HushelSettings& s) { return ! s.narrowMid; } },
        { "huEqIn", 0.0f, [] (const HushelSettings& s) { return ! s.bandsIn && s.filtersIn; } },
        { "huFiltIn", 0.0f, [] (const HushelSettings& s) { return s.bandsIn && ! s.filtersIn; } },
        { "huPhase", 1.0f, [] (const HushelSettings& s) { return s.invert; } },
        { "huOn", 0.0f, [] (const HushelSettings& s) { return ! s.on; } },
        { "huOn", nan, [] (const HushelSettings& s) { return s.on; } },
    };
    for (const auto& c : cases)
    {
        auto* raw = processor.parameterState.getRawParameterValue (c.id);
        // The previous value is kept and put back at the end of each case, so cases on the one
        // processor never see each other's values.
        const float before = raw->load();
        raw->store (c.raw);
        EXPECT_TRUE (c.holds (processor.hushel.readSettings (true))) << c.id << " = " << c.raw;
        raw->store (before);
    }
    // With every value restored, huOn is at its default of on; passing false gives off even so.
    EXPECT_TRUE (processor.hushel.readSettings (true).on);
    EXPECT_FALSE (processor.hushel.readSettings (false).on);
}

TEST (HushelProcessor, DefaultsLeaveTheOutputAsTheSectionSwitchedOutDoes)
{
    // The defaults leave the section in but every band and filter off, so the output must equal
    // the section switched out bit for bit. With huOn 0, even the shaped settings must leave it
    // unchanged.
    const auto defaults = render ({});
    const auto out = render ({ { "huOn", 0.0f } });
    const auto outButShaped = render (with (shaped, { { "huOn", 0.0f } }));
    for (int c = 0; c < 2; ++c)
    {
        EXPECT_EQ (channelOf (defaults, c), channelOf (out, c)) << c;
        EXPECT_EQ (channelOf (defaults, c), channelOf (outButShaped, c)) << c;
    }
}

// The largest absolute difference between two signals, sample by sample.
float largestDifference (const std::vector<float>& a, const std::vector<float>& b)
{
    float largest = 0.0f;
    for (size_t i = 0; i < a.size(); ++i)
        largest = std::max (largest, std::abs (a[i] - b[i]));
    return largest;
}

// The section runs on the compressor's output: the processor's output is the
// stage's response to what the compressor alone gives, bit for bit; in
// Mid/Side the stage runs on mid and side, which gives the same up to
// rounding (measured: at most 6e-8 here, at output peaks near 0.6).
TEST (HushelProcessor, ShapesTheCompressorsOutput)
{
    struct Case
    {
        const char* name;
        juce::AudioChannelSet main;
        Settings extra;
        // inverted is the stage invert the case expects, set only where huPhase is on. A bound of
        // 0 demands bit-exact output.
        bool inverted;
        float bound;
    };
    const Case cases[] = {
        { "stereo", juce::AudioChannelSet::stereo(), {}, false, 0.0f },
        { "mono", juce::AudioChannelSet::mono(), {}, false, 0.0f },
        { "Dual L/R, phase", juce::AudioChannelSet::stereo(), { { "stereo", 1.0f }, { "reduction2", 0.7f }, { "huPhase", 1.0f } }, true, 0.0f },
        { "Mid/Side, mix", juce::AudioChannelSet::stereo(), { { "stereo", 2.0f }, { "mix", 0.6f } }, false, 2.5e-7f },
    };
    for (const auto& c : cases)
    {
        auto expected = shapedSettings();
        expected.invert = c.inverted;
        // The same render with the section switched out gives the compressor's output alone, the
        // signal the section should receive.
        const auto compressorAlone = render (with (c.extra, { { "huOn", 0.0f } }), c.main);
        const auto shapedOut = render (with (shaped, c.extra), c.main);
        // Running the stage offline over that output gives what the section inside the processor
        // must produce.
        const auto reference = throughStage (compressorAlone, expected);
        for (int ch = 0; ch < c.main.size(); ++ch)
        {
            // With bound 0 the vectors must match exactly, and the bound check below then holds
            // trivially.
            if (c.bound == 0.0f)
                EXPECT_EQ (channelOf (shapedOut, ch), channelOf (reference, ch)) << c.name << " channel " << ch;
            EXPECT_LE (largestDifference (channelOf (shapedOut, ch), channelOf (reference, ch)), c.bound)
                << c.name << " channel " << ch;
            // The shaping must change the output, so the equality above cannot come from the
            // section doing nothing.
            EXPECT_NE (channelOf (shapedOut, ch), channelOf (compressorAlone, ch)) << c.name << " channel " << ch;
        }
    }
}

TEST (HushelProcessor, IsOutWhileBypassedAndWhileKeyListenIsOn)
{
    struct Case
    {
        const char* name;
        Settings settings;
    };
    const Case cases[] = {
        { "bypass", { { "bypass", 1.0f } } },
        { "Key Listen", { { "listen", 1.0f } } },
    };
    for (const auto& c : cases)
    {
        // Each case renders with and without the shaped settings under the same bypass or Key
        // Listen setting; equal output means the section had no effect.
        const auto plain = render (c.settings);
        const auto shapedOut = render (with (shaped, c.settings));
        for (int ch = 0; ch < 2; ++ch)
            EXPECT_EQ (channelOf (shapedOut, ch), channelOf (plain, ch)) << c.name << " channel " << ch;
    }
}

TEST (HushelProcessor, AddsNoLatency)
{
    VantorProcessor processor;
    for (const auto& [id, value] : shaped)
        setRealValue (processor, id, value);
    processor.prepareToPlay (48000.0, 512);
    // 29 at 48 kHz and 23 at 96 kHz are the figures the processor reports with default settings,
    // so the shaped section adds nothing to the latency.
    EXPECT_EQ (processor.getLatencySamples(), 29);
    processor.prepareToPlay (96000.0, 512);
    EXPECT_EQ (processor.getLatencySamples(), 23);
}
