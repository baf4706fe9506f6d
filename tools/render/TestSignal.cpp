// The built-in test signal: a decaying tone phrase alternating between loud and
// quiet segments, with a little noise.

#include "tools/render/TestSignal.h"

#include "tools/common/Noise.h"

#include <cmath>

namespace
{
constexpr double seconds = 6.0;
constexpr double segmentSeconds = 0.75;
constexpr double loudDb = -4.0;
constexpr double quietDb = -24.0;
constexpr double partials[] = { 110.0, 220.0, 330.0, 495.0 };
} // namespace

juce::AudioBuffer<float> makeTestSignal (double sampleRate)
{
    const int length = (int) std::lround (seconds * sampleRate);
    juce::AudioBuffer<float> buffer (2, length);
    Noise noise (12345u); // deterministic, so every run renders the same signal

    for (int i = 0; i < length; ++i)
    {
        const double t = i / sampleRate;
        const int segment = (int) (t / segmentSeconds);
        const double inSegment = t - segment * segmentSeconds;
        const double level = juce::Decibels::decibelsToGain (segment % 2 == 0 ? loudDb : quietDb);
        const double envelope = std::exp (-1.5 * inSegment) * std::min (1.0, inSegment * 200.0);

        double tone = 0.0;
        for (size_t p = 0; p < std::size (partials); ++p)
            tone += std::sin (2.0 * juce::MathConstants<double>::pi * partials[p] * t) / (double) (p + 1);

        const double value = level * envelope * 0.5 * tone;
        buffer.setSample (0, i, (float) value + 0.01f * noise.bipolar());
        buffer.setSample (1, i, (float) (0.9 * value) + 0.01f * noise.bipolar());
    }
    return buffer;
}
