// The bundle under a storm, as hosts drive it: every rate a host may pick,
// blocks of any length up to the prepared maximum (none at all included), the
// sidechain bus changed between activations, every parameter automated between
// blocks and the input at its worst. The output stays finite and bounded,
// silence decays to exact zero, and afterwards the instance sounds like a
// fresh one.

#include "tests/plugin/HostedSession.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace hostedtest;

namespace
{
constexpr int maxBlock = 1024;
const int blockSizes[] = { 0, 1, 2, 3, 5, 7, 13, 31, 61, 127, 257, 509, 1021, maxBlock };

// Well above what full-scale input can reach (the output stage's soft ceiling
// of 1.81, Level Match's +30 dB, the Mid/Side decode and tone shaping after
// it): only a state running away gets there.
constexpr float outputBound = 1000.0f;

enum class Input
{
    silence,
    noise,
    dc,
    impulses,
    denormals,
    notANumber,
    infinity,
    huge,
    count
};

float sampleOf (Input kind, Noise& noise, int i)
{
    switch (kind)
    {
        case Input::silence: return 0.0f;
        case Input::noise: return noise.bipolar();
        case Input::dc: return 1.0f;
        case Input::impulses: return i % 97 == 0 ? 1.0f : 0.0f;
        case Input::denormals: return (i % 2 == 0 ? 1.0f : -1.0f) * std::numeric_limits<float>::denorm_min() * (float) (1 + i % 1000);
        case Input::notANumber: return i % 3 == 0 ? std::numeric_limits<float>::quiet_NaN() : noise.bipolar();
        case Input::infinity: return i % 5 == 0 ? -std::numeric_limits<float>::infinity() : std::numeric_limits<float>::infinity();
        case Input::huge: return i % 2 == 0 ? 1.0e6f : -1.0e6f;
        case Input::count: break;
    }
    return 0.0f;
}

void fill (juce::AudioBuffer<float>& buffer, Input kind, Noise& noise)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (ch, i, sampleOf (kind, noise, i));
}

// A programme of two swelling tones with a little hiss, the same at every call.
void fillProgramme (juce::AudioBuffer<float>& buffer, double sampleRate, std::int64_t start)
{
    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        const double t = (double) (start + i) / sampleRate;
        const double swell = 0.5 + 0.3 * std::sin (2.0 * juce::MathConstants<double>::pi * 2.0 * t);
        const float left = (float) (swell * std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * t));
        const float right = (float) (swell * std::sin (2.0 * juce::MathConstants<double>::pi * 950.0 * t));
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            buffer.setSample (ch, i, ch % 2 == 0 ? left : right);
    }
}

// Largest magnitude in the output channels; infinity when any sample is not finite.
float largestOutput (const juce::AudioBuffer<float>& buffer, int outputChannels)
{
    float largest = 0.0f;
    for (int ch = 0; ch < outputChannels; ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const float x = buffer.getSample (ch, i);
            if (! std::isfinite (x))
                return std::numeric_limits<float>::infinity();
            largest = std::max (largest, std::abs (x));
        }
    return largest;
}

// After the storm, both instances play the programme for longer than the
// element's slowest memory (0.93 s) takes to fade, then must agree.
constexpr double settleSeconds = 3.0;
constexpr double compareSeconds = 0.5;
constexpr double matchDb = 0.01;
const double matchRatio = std::pow (10.0, matchDb / 20.0) - 1.0;

struct BlockComparison
{
    double levelDifferenceDb;
    float largestDifference;
    float freshPeak;
};

BlockComparison compare (const juce::AudioBuffer<float>& stressed, const juce::AudioBuffer<float>& fresh)
{
    double stressedPower = 0.0, freshPower = 0.0;
    BlockComparison result { 0.0, 0.0f, 0.0f };
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < fresh.getNumSamples(); ++i)
        {
            const float a = stressed.getSample (ch, i), b = fresh.getSample (ch, i);
            stressedPower += (double) a * a;
            freshPower += (double) b * b;
            result.largestDifference = std::max (result.largestDifference, std::abs (a - b));
            result.freshPeak = std::max (result.freshPeak, std::abs (b));
        }
    result.levelDifferenceDb = 10.0 * std::log10 ((stressedPower + 1.0e-30) / (freshPower + 1.0e-30));
    return result;
}

std::vector<BlockComparison> playProgrammeSideBySide (HostedSession& stressed, HostedSession& fresh, double seconds)
{
    juce::AudioBuffer<float> a (stressed.channels(), maxBlock), b (fresh.channels(), maxBlock);
    std::vector<BlockComparison> blocks;
    const auto total = (std::int64_t) (seconds * stressed.sampleRate());
    for (std::int64_t start = 0; start < total; start += maxBlock)
    {
        fillProgramme (a, stressed.sampleRate(), start);
        fillProgramme (b, fresh.sampleRate(), start);
        stressed.process (a);
        fresh.process (b);
        blocks.push_back (compare (a, b));
    }
    return blocks;
}

// The settings both instances play the programme with after the storm.
void settle (HostedSession& session)
{
    for (auto* p : session.plugin->getParameters())
        p->setValueNotifyingHost (p->getDefaultValue());
    session.set ("reduction", 0.6f);
}

// Throws the switches that reshape the block path on or off.
void storm (HostedSession& session, Noise& noise)
{
    for (const char* id : { "stereo", "mode", "mode2", "bypass", "listen", "match", "extKey" })
        session.set (id, noise.unit());
}

class Stress : public testing::TestWithParam<double>
{
protected:
    void runStorm (HostedSession& session, Noise& noise, int blocks)
    {
        juce::AudioBuffer<float> buffer (session.channels(), maxBlock);
        for (int block = 0; block < blocks; ++block)
        {
            if (block % 2 == 0)
                session.setEveryParameter (noise);
            else
                storm (session, noise);
            const int size = blockSizes[noise.below ((int) std::size (blockSizes))];
            const auto kind = (Input) noise.below ((int) Input::count);
            buffer.setSize (session.channels(), size, false, false, true);
            fill (buffer, kind, noise);
            session.process (buffer);
            const float largest = largestOutput (buffer, 2);
            ASSERT_LE (largest, outputBound) << "block " << block << ", input " << (int) kind << ", size " << size;
        }
    }

    // Feeds silence for `seconds`; returns the largest magnitude of the last block.
    float lastOfSilence (HostedSession& session, double seconds)
    {
        juce::AudioBuffer<float> buffer (session.channels(), maxBlock);
        float largest = 0.0f;
        const auto total = (std::int64_t) (seconds * session.sampleRate());
        for (std::int64_t done = 0; done < total; done += maxBlock)
        {
            buffer.clear();
            session.process (buffer);
            largest = largestOutput (buffer, 2);
        }
        return largest;
    }
};
} // namespace

TEST_P (Stress, OutputStaysFiniteAndBoundedThenSilenceDecaysToZeroAndSoundReturns)
{
    const double rate = GetParam();
    HostedSession stressed (rate, maxBlock);
    ASSERT_NE (stressed.plugin, nullptr);
    Noise noise ((std::uint32_t) rate);

    for (const auto key : { KeyBus::stereo, KeyBus::disabled, KeyBus::mono, KeyBus::stereo })
    {
        ASSERT_TRUE (stressed.activate (rate, maxBlock, key));
        runStorm (stressed, noise, 120);
        if (HasFatalFailure())
            return;
    }

    EXPECT_EQ (lastOfSilence (stressed, 3.0), 0.0f) << "silence after the storm";

    HostedSession fresh (rate, maxBlock);
    ASSERT_NE (fresh.plugin, nullptr);
    ASSERT_TRUE (fresh.activate (rate, maxBlock, KeyBus::stereo));
    settle (stressed);
    settle (fresh);
    const auto blocks = playProgrammeSideBySide (stressed, fresh, settleSeconds + compareSeconds);
    const auto compared = (size_t) std::ceil (compareSeconds * rate / maxBlock);
    for (size_t i = blocks.size() - compared; i < blocks.size(); ++i)
    {
        EXPECT_LT (std::abs (blocks[i].levelDifferenceDb), matchDb) << "block " << i;
        EXPECT_LE (blocks[i].largestDifference, matchRatio * blocks[i].freshPeak) << "block " << i;
    }
}

INSTANTIATE_TEST_SUITE_P (Rates, Stress, testing::Values (8000.0, 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 192000.0, 384000.0),
                          [] (const testing::TestParamInfo<double>& info) {
                              return std::to_string ((int) info.param) + "Hz";
                          });
