#pragma once

// One hosted instance of the built bundle as a host drives it: bus layouts
// between activations, parameters set as normalised values between blocks,
// and blocks of any length up to the prepared maximum. Shared by the bundle's
// reliability tests (allocation, round trip, stress and load).

#include "host/Vst3Host.h"
#include "tools/common/Noise.h"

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
