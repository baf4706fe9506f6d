#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>
#include <iosfwd>
#include <string>
#include <utility>
#include <vector>

// The sample rates the plug-in is made for, the only ones rendered.
constexpr double lowestSampleRate = 8000.0;
constexpr double highestSampleRate = 384000.0;

// One render through the plug-in: what to read, what to set, where to write.
// File names are kept as the bytes they were given in.
struct RenderSettings
{
    std::string input;       // empty: the built-in test signal
    bool testSignal = false; // the built-in test signal asked for by name
    std::string sidechain;   // empty: the "Sidechain" bus stays disabled
    std::string output;      // a file, a device, a FIFO or "-" for standard output
    juce::File plugin;
    int blockSize = 512;
    std::vector<std::pair<juce::String, juce::String>> parameters;  // ID, value as typed
    bool showProgress = false;  // one updating line on standard error
    std::string outputDescriptorProblem;  // why the descriptor --out names cannot take audio; empty when it can
    bool standardInputClosed = false;     // as the tool was started, before anything took its number
};

// Why the descriptor --out names (standard output, /dev/fd/N) cannot take a
// WAV stream (it is closed, or a terminal); empty when it can. Asked before
// anything else opens a file, which could take a closed descriptor's number.
std::string descriptorProblem (int descriptor);

// Samples of one kind among those a LevelMeter was given: how many, and the
// frame of the first.
struct CountedSamples
{
    std::int64_t count = 0;
    std::int64_t firstFrame = -1;

    void add (std::int64_t frame);
};

// Peak and RMS level in dBFS of everything added so far; the samples that are
// no finite number (NaN, infinity), which the levels leave out; and those of
// magnitude 10000 or more, which the plug-in takes as silence.
class LevelMeter
{
public:
    void add (const juce::AudioBuffer<float>& block, int numChannels, int numFrames);
    double peakDb() const;
    double rmsDb() const;
    const CountedSamples& nonFinite() const { return notFinite; }
    const CountedSamples& outOfRange() const { return tooLarge; }

private:
    double peak = 0.0;
    double sumOfSquares = 0.0;
    double count = 0.0;
    std::int64_t frames = 0;
    CountedSamples notFinite;
    CountedSamples tooLarge;
};

// Reads the input and the key block by block, runs them through the plug-in
// loaded from its VST 3 bundle and writes a 32-bit float WAV with the
// plug-in's latency removed, so memory stays bounded whatever the length.
// The summary goes to report; warnings (one line each) and progress go to
// diagnostics. Returns false with a one-line message on any failure; an
// output file is only replaced once the whole render has succeeded.
bool runRender (const RenderSettings& settings, std::ostream& report, std::ostream& diagnostics, juce::String& error);
