#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// A short stereo phrase whose level jumps between loud and quiet, so a
// leveling compressor has something to show.
juce::AudioBuffer<float> makeTestSignal (double sampleRate);
