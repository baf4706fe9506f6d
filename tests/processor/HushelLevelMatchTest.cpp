// With the Hushel section boosting or cutting, Level Match still makes the
// bypassed sound as loud as the processed one, and the meters show what
// leaves the plug-in: both measure after the section.

#include "engine/Biquad.h"
#include "processor/VantorProcessor.h"
#include "tools/common/Noise.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
constexpr double fs = 48000.0;
constexpr int blockSize = 512;
constexpr int activeBlocks = (int) (8.0 * fs / blockSize);
constexpr int bypassedBlocks = (int) (2.0 * fs / blockSize);

// Pink noise (Paul Kellet's filter bank) over the shared deterministic noise.
class PinkNoise
{
public:
    explicit PinkNoise (std::uint32_t seed) : white (seed) {}

    float next()
    {
        const double w = white.bipolar();
        static constexpr double poles[6] = { 0.99886, 0.99332, 0.969, 0.8665, 0.55, -0.7616 };
        static constexpr double weights[6] = { 0.0555179, 0.0750759, 0.153852, 0.3104856, 0.5329522, -0.016898 };
        double sum = w * 0.5362 + previous;
        for (int k = 0; k < 6; ++k)
        {
            state[k] = poles[k] * state[k] + weights[k] * w;
            sum += state[k];
        }
        previous = w * 0.115926;
        return (float) (0.05 * sum);
    }

private:
    Noise white;
    double state[6] {};
    double previous = 0.0;
};

struct Case
{
    const char* name;
    float stereo;   // 0 Stereo, 1 Dual L/R, 2 Mid/Side
    float bandGain; // High 10 kHz and Low 60 Hz, 0 (-10 dB) to 1 (+10 dB)
};

const Case cases[] = {
    { "Stereo, bands at 10.0", 0.0f, 1.0f },
    { "Stereo, bands at 0.0", 0.0f, 0.0f },
    { "Dual L/R, bands at 0.0", 1.0f, 0.0f },
    { "Mid/Side, bands at 10.0", 2.0f, 1.0f },
};

// What a case leaves: the output, and the level each meter channel was sent
// per block (its sum over the block's sample count).
struct Render
{
    std::vector<float> output[2];
    std::vector<double> meterLevels[2];
};

void setRealValue (VantorProcessor& processor, const char* id, float realValue)
{
    auto* parameter = processor.parameterState.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (realValue));
}

// Eight seconds processed with "match" on, then two bypassed.
Render render (const Case& c)
{
    auto processor = std::make_unique<VantorProcessor>();
    for (const auto& [id, value] : { std::pair { "reduction", 0.6f }, { "stereo", c.stereo }, { "match", 1.0f },
                                     { "huHf", 3.0f }, { "huHfGain", c.bandGain }, { "huLf", 2.0f },
                                     { "huLfGain", c.bandGain } })
        setRealValue (*processor, id, value);
    processor->prepareToPlay (fs, blockSize);

    PinkNoise noise[2] { PinkNoise (7), PinkNoise (11) };
    Render r;
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    for (int b = 0; b < activeBlocks + bypassedBlocks; ++b)
    {
        if (b == activeBlocks)
            setRealValue (*processor, "bypass", 1.0f);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample (ch, i, noise[ch].next());
        processor->processBlock (buffer, midi);
        for (int ch = 0; ch < 2; ++ch)
        {
            const float* out = buffer.getReadPointer (ch);
            r.output[ch].insert (r.output[ch].end(), out, out + blockSize);
            const auto word = processor->levelAccumulators[ch].exchange (0);
            r.meterLevels[ch].push_back ((double) VantorProcessor::levelSumOf (word) / VantorProcessor::levelCountOf (word));
        }
    }
    return r;
}

// The K-weighted level of both channels together over [from, to) seconds, in dB.
double kWeightedDb (const Render& r, double from, double to)
{
    double sum = 0.0;
    const auto first = (size_t) (from * fs), end = (size_t) (to * fs);
    for (const auto& channel : r.output)
    {
        Biquad shelf { makeKWeightingShelf (fs), {} }, highPass { makeKWeightingHighPass (fs), {} };
        for (size_t i = 0; i < end; ++i)
        {
            const double y = highPass.process (shelf.process (channel[i]));
            if (i >= first)
                sum += y * y;
        }
    }
    return 10.0 * std::log10 (sum / (double) (end - first));
}
} // namespace

TEST (HushelLevelMatch, TheBypassedSoundIsAsLoudAsTheProcessedOnceMatchHasSettled)
{
    for (const auto& c : cases)
    {
        const auto r = render (c);
        const double bypassStart = activeBlocks * blockSize / fs;
        const double processed = kWeightedDb (r, bypassStart - 3.0, bypassStart);
        const double bypassed = kWeightedDb (r, bypassStart + 0.1, bypassStart + 2.0);
        EXPECT_NEAR (bypassed, processed, 0.5) << c.name;
    }
}

// Each meter channel takes left and right, or mid and side in Mid/Side, of
// the output while the plug-in is active.
TEST (HushelLevelMatch, TheMetersShowTheLevelOfWhatLeaves)
{
    for (const auto& c : cases)
    {
        const auto r = render (c);
        const bool midSide = c.stereo == 2.0f;
        for (int b = 0; b < activeBlocks; ++b)
        {
            double expected[2] {};
            for (size_t i = (size_t) (b * blockSize); i < (size_t) ((b + 1) * blockSize); ++i)
            {
                const double left = r.output[0][i], right = r.output[1][i];
                expected[0] += std::abs (midSide ? (left + right) * 0.5 : left) / blockSize;
                expected[1] += std::abs (midSide ? (left - right) * 0.5 : right) / blockSize;
            }
            for (int ch = 0; ch < 2; ++ch)
                ASSERT_NEAR (r.meterLevels[ch][(size_t) b] / expected[ch], 1.0, 1.0e-5) << c.name << ", block " << b;
        }
    }
}
