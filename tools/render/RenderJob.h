#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <iosfwd>
#include <utility>
#include <vector>

// One render through the plug-in: what to read, what to set, where to write.
struct RenderSettings
{
    juce::File input;      // none: the built-in test signal
    juce::File sidechain;  // none: the "Sidechain" bus stays disabled
    juce::File output;
    juce::File plugin;
    int blockSize = 512;
    std::vector<std::pair<juce::String, juce::String>> parameters;  // ID, real value as typed
};

// Peak and RMS level of a buffer in dBFS.
struct Levels
{
    double peakDb = -200.0;
    double rmsDb = -200.0;
};

Levels measureLevels (const juce::AudioBuffer<float>& buffer);

// Reads the input, runs it through the plug-in loaded from its VST 3 bundle in
// host-sized blocks, and writes a 32-bit float WAV with the plug-in's latency
// removed. Returns false with a one-line message on any failure; the output
// file is only replaced once the whole render has succeeded.
bool runRender (const RenderSettings& settings, std::ostream& report, std::ostream& progress, juce::String& error);
