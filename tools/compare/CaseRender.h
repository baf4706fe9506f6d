#pragma once

// A case rendered through the bundle: a freshly loaded instance with a stereo
// sidechain, prepared for the case's rate and block size, set for the case,
// and fed the benchmark's programme from its start, block after block.

#include "tools/common/BenchSignal.h"
#include "tools/compare/RenderCase.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

constexpr int renderedChannels = 2; // the main output's, stereo

// The main output's two channels over the programme's first frames,
// interleaved; false with a message when the bundle does not load.
bool renderCase (const juce::File& bundle, const RenderCase& c, const BenchProgramme& programme, size_t frames,
                 std::vector<float>& interleaved, juce::String& error);
