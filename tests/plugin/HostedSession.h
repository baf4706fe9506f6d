#pragma once

// One hosted instance of the built bundle as a host drives it: bus layouts
// between activations, parameters set as normalised values between blocks,
// and blocks of any length up to the prepared maximum. Shared by the bundle's
// reliability tests (allocation, round trip, stress and load).

#include "host/Vst3Host.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace hostedtest
{
enum class KeyBus
{
    disabled,
    mono,
    stereo
};

// A small deterministic generator (a 32-bit linear congruential step).
class Noise
{
public:
    explicit Noise (std::uint32_t seed) : state (seed) {}

    std::uint32_t next()
    {
        state = state * 1664525u + 1013904223u;
        return state;
    }

    // Uniform in [0, 1).
    float unit() { return (float) (next() >> 8) / 16777216.0f; }

    // Uniform in [-1, 1).
    float bipolar() { return 2.0f * unit() - 1.0f; }

    int below (int n) { return (int) (next() % (std::uint32_t) n); }

private:
    std::uint32_t state;
};

class HostedSession
{
public:
    // Loads the bundle; `plugin` stays null (and the test fails) if it cannot.
    HostedSession (double sampleRate, int maxBlock);

    // A new activation: releases, sets the main buses to stereo and the
    // sidechain bus as asked, prepares and waits for the latency report.
    bool activate (double sampleRate, int maxBlock, KeyBus key);

    juce::AudioProcessorParameter& parameter (const char* textId);
    void set (const char* textId, float normalised);
    void setEveryParameter (Noise& noise);
    std::vector<float> parameterValues() const;

    // Processes one block of `buffer` (its channel count is `channels()`);
    // blocks of zero samples included.
    void process (juce::AudioBuffer<float>& buffer);

    int channels() const;
    int maxBlock() const { return preparedBlock; }
    double sampleRate() const { return preparedRate; }

    std::unique_ptr<juce::AudioPluginInstance> plugin;

private:
    juce::MidiBuffer midi;
    double preparedRate = 0.0;
    int preparedBlock = 0;
};

// The text IDs of the switches (two-state parameters).
extern const char* const switchIds[];
extern const int switchCount;
} // namespace hostedtest
