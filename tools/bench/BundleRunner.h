#pragma once

// The built VST 3 bundle through the project's own VST 3 host: the whole
// plug-in as a host runs it, with a stereo main bus and a stereo sidechain.

#include "tools/bench/BenchCase.h"
#include "tools/common/BenchSignal.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace bundleruns
{
// One loaded instance, prepared for one rate and block size.
class Instance
{
public:
    Instance (const juce::File& bundle, double rate, int block, juce::String& error);
    ~Instance();

    bool isLoaded() const { return plugin != nullptr; }
    double rate() const { return sampleRate; }
    int block() const { return blockSize; }

    // Sets the case's parameters, lets them settle, then measures it.
    Measurement process (const BenchCase& c, const BenchProgramme& programme, const BenchTiming& timing);

    // Processes one block of silence.
    void processSilence();

private:
    void set (const char* id, double value);
    void applyCase (const BenchCase& c);

    std::unique_ptr<juce::AudioPluginInstance> plugin;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    double sampleRate;
    int blockSize;
    int stereoMode = -1;
};

// A first and a repeated prepareToPlay of a freshly loaded instance, in
// microseconds (the host releases the instance between the two).
bool timePrepare (const juce::File& bundle, double rate, double& firstUs, double& repeatedUs, juce::String& error);

// Resident memory each of several loaded and prepared instances adds, in KiB,
// after a first instance has loaded the library.
double kibPerInstance (const juce::File& bundle, juce::String& error);
} // namespace bundleruns
