#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>
#include <iosfwd>
#include <utility>
#include <vector>

// One render through the plug-in: what to read, what to set, where to write.
struct RenderSettings
{
    juce::String input;      // empty: the built-in test signal
    juce::String sidechain;  // empty: the "Sidechain" bus stays disabled
    juce::String output;     // a file, a device, a FIFO or "-" for standard output
    juce::File plugin;
    int blockSize = 512;
    std::vector<std::pair<juce::String, juce::String>> parameters;  // ID, value as typed
    bool showProgress = false;  // one updating line on standard error
};

// Peak and RMS level in dBFS of everything added so far.
class LevelMeter
{
public:
    void add (const juce::AudioBuffer<float>& block, int numChannels, int numFrames);
    double peakDb() const;
    double rmsDb() const;

private:
    double peak = 0.0;
    double sumOfSquares = 0.0;
    double count = 0.0;
};

// Reads the input and the key block by block, runs them through the plug-in
// loaded from its VST 3 bundle and writes a 32-bit float WAV with the
// plug-in's latency removed, so memory stays bounded whatever the length.
// The summary goes to report; warnings (one line each) and progress go to
// diagnostics. Returns false with a one-line message on any failure; an
// output file is only replaced once the whole render has succeeded.
bool runRender (const RenderSettings& settings, std::ostream& report, std::ostream& diagnostics, juce::String& error);
