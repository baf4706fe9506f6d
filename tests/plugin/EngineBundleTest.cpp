// The compressor's signal path through the built bundle and the VST 3
// interfaces: determinism, independence from the host's block size, bypass,
// dry mix and the Hushel section's mark on the spectrum.

#include "host/Vst3Host.h"
#include "tools/common/Noise.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
// Every instance is loaded and prepared at this rate, and amplitudeAt uses it to turn hertz into
// phase per sample.
constexpr double sampleRate = 48000.0;
// Half a second at 48 kHz; every render and comparison covers exactly this many samples.
constexpr int length = 24000;

struct Signal
{
    std::vector<float> left, right;
};

// The input is identical on each call: a 220 Hz tone on the left and a 950 Hz tone on the right,
// both swelling at 2 Hz between 0.2 and 0.8, with hiss added on the left and subtracted on the
// right. Keeping the tones on separate channels lets the spectrum test measure each one alone.
Signal programme()
{
    Signal s { std::vector<float> (length), std::vector<float> (length) };
    Noise noise (4242u);
    for (int i = 0; i < length; ++i)
    {
        const double t = i / sampleRate;
        const double hiss = 0.05 * (noise.unit() - 0.5);
        const double swell = 0.5 + 0.3 * std::sin (2.0 * 3.141592653589793 * 2.0 * t);
        s.left[(size_t) i] = (float) (swell * std::sin (2.0 * 3.141592653589793 * 220.0 * t) + hiss);
        s.right[(size_t) i] = (float) (swell * std::sin (2.0 * 3.141592653589793 * 950.0 * t) - hiss);
    }
    return s;
}

// EXPECT rather than ASSERT, because gtest's fatal assertions need a void function; callers get
// null on failure.
std::unique_ptr<juce::AudioPluginInstance> load (int maxBlock)
{
    juce::String error;
    auto plugin = vst3host::loadPlugin (vst3host::builtBundle(), sampleRate, maxBlock, error);
    EXPECT_NE (plugin, nullptr) << error;
    return plugin;
}

void setParameter (juce::AudioPluginInstance& plugin, const char* id, float normalised)
{
    auto* parameter = vst3host::findParameter (plugin, id);
    ASSERT_NE (parameter, nullptr) << id;
    parameter->setValueNotifyingHost (normalised);
}

// Streams the signal through the plug-in in blocks of `block` samples, with
// the main buses stereo and the sidechain off.
Signal render (juce::AudioPluginInstance& plugin, const Signal& input, int block)
{
    Signal out = input;
    juce::MidiBuffer midi;
    // At least the stereo pair is kept, and any extra input channels stay silent through the clear
    // below.
    const int channels = juce::jmax (2, plugin.getTotalNumInputChannels());
    juce::AudioBuffer<float> buffer (channels, block);
    // With 17-sample blocks, the last pass gets n = 24000 − 1411 × 17 = 13 samples.
    for (int start = 0; start < length; start += block)
    {
        const int n = juce::jmin (block, length - start);
        // Resizes to n without reallocating, so a short last block reaches the plug-in at its own
        // length.
        buffer.setSize (channels, n, false, false, true);
        buffer.clear();
        buffer.copyFrom (0, 0, input.left.data() + start, n);
        buffer.copyFrom (1, 0, input.right.data() + start, n);
        plugin.processBlock (buffer, midi);
        std::copy_n (buffer.getReadPointer (0), n, out.left.begin() + start);
        std::copy_n (buffer.getReadPointer (1), n, out.right.begin() + start);
    }
    return out;
}

// Each call gets a fresh instance, prepared with this block as its maximum, so runs share no
// state. A failed load yields an empty Signal, which the callers' size checks catch.
Signal renderWith (int block, const std::vector<std::pair<const char*, float>>& parameters)
{
    auto plugin = load (block);
    if (plugin == nullptr)
        return {};
    for (const auto& [id, value] : parameters)
        setParameter (*plugin, id, value);
    vst3host::prepareAndSettle (*plugin, sampleRate, block);
    return render (*plugin, programme(), block);
}
} // namespace

TEST (EngineBundle, SameInputGivesBitIdenticalOutput)
{
    const std::vector<std::pair<const char*, float>> settings { { "reduction", 0.6f }, { "stereo", 0.5f } };
    const auto a = renderWith (512, settings);
    const auto b = renderWith (512, settings);
    ASSERT_EQ (a.left.size(), (size_t) length);
    EXPECT_EQ (a.left, b.left);
    EXPECT_EQ (a.right, b.right);
    // Guards against the two renders matching only because the signal passed through untouched.
    EXPECT_NE (a.left, programme().left);
}

TEST (EngineBundle, OutputDoesNotDependOnTheHostBlockSize)
{
    const std::vector<std::pair<const char*, float>> settings { { "reduction", 0.55f }, { "stereo", 1.0f } };
    const auto reference = renderWith (512, settings);
    // A block of 17 leaves a 13-sample final block, 64 divides the length evenly and 4096 leaves
    // 3520; each must match the 512-sample render bit for bit.
    for (int block : { 17, 64, 4096 })
    {
        const auto out = renderWith (block, settings);
        EXPECT_EQ (out.left, reference.left) << block;
        EXPECT_EQ (out.right, reference.right) << block;
    }
}

TEST (EngineBundle, BypassConvergesToTheInputDelayedByTheLatency)
{
    auto plugin = load (512);
    ASSERT_NE (plugin, nullptr);
    setParameter (*plugin, "reduction", 0.7f);
    setParameter (*plugin, "bypass", 1.0f);
    vst3host::prepareAndSettle (*plugin, sampleRate, 512);
    const int latency = plugin->getLatencySamples();
    EXPECT_EQ (latency, 29);

    const auto input = programme();
    const auto out = render (*plugin, input, 512);
    // Only the second half is checked, after the bypass has settled.
    for (int i = length / 2; i < length; ++i)
    {
        ASSERT_EQ (out.left[(size_t) i], input.left[(size_t) (i - latency)]) << i;
        ASSERT_EQ (out.right[(size_t) i], input.right[(size_t) (i - latency)]) << i;
    }
}

TEST (EngineBundle, MixZeroGivesTheDelayedDrySignal)
{
    const auto out = renderWith (256, { { "reduction", 0.8f }, { "mix", 0.0f } });
    const auto input = programme();
    ASSERT_EQ (out.left.size(), (size_t) length);
    // Starts at the 29-sample latency so that i − 29 is never negative.
    for (int i = 29; i < length; ++i)
        ASSERT_EQ (out.left[(size_t) i], input.left[(size_t) (i - 29)]) << i;
}

namespace
{
// The amplitude of the component at `hz` over the second half of a channel.
double amplitudeAt (const std::vector<float>& v, double hz)
{
    // Correlates with cosine and sine over the 12000-sample second half, which holds 55 whole
    // cycles of 220 Hz. A tone of amplitude A sums to about 6000 × A, and 2 × 6000 × A / 12000
    // gives back A.
    double re = 0.0, im = 0.0;
    for (int i = length / 2; i < length; ++i)
    {
        const double phase = 2.0 * 3.141592653589793 * hz * i / sampleRate;
        re += v[(size_t) i] * std::cos (phase);
        im += v[(size_t) i] * std::sin (phase);
    }
    return 2.0 * std::hypot (re, im) / (length / 2);
}
} // namespace

TEST (EngineBundle, HushelHighPassTakesTheLowToneOutOfTheRenderedSpectrum)
{
    const auto plain = renderWith (512, {});
    const auto filtered = renderWith (512, { { "huHp", 1.0f } });
    ASSERT_EQ (filtered.left.size(), (size_t) length);
    // The filtered render over the plain one, in decibels: the low tone on the left must fall
    // about 8.9 dB while the 950 Hz tone on the right barely moves.
    const double lowDropDb = 20.0 * std::log10 (amplitudeAt (filtered.left, 220.0) / amplitudeAt (plain.left, 220.0));
    const double highDropDb = 20.0 * std::log10 (amplitudeAt (filtered.right, 950.0) / amplitudeAt (plain.right, 950.0));
    EXPECT_NEAR (lowDropDb, -8.9, 0.5);
    EXPECT_NEAR (highDropDb, -0.1, 0.2);
}
