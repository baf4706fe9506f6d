#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

// The graph area's axes, without any drawing. Frequencies run
// logarithmically from 20 Hz (left edge) to 20 kHz (right edge); the
// spectrum shows -90 dB (bottom) to -6 dB (top) and the key curve +-24 dB
// about the middle line.
namespace GraphScale
{
constexpr double lowestHz = 20.0;
constexpr double highestHz = 20000.0;

// Where hz lies across the graph, 0 at 20 Hz and 1 at 20 kHz.
float frequencyFraction (double hz);

// The sample rate the spectrum and the curve are drawn for: 48 kHz while the
// processor has none.
double displaySampleRate (double processorRate);

// The frequency of FFT bin k of 2048 points.
double binFrequency (int bin, double sampleRate);

// True when the bin's frequency lies inside the drawn 20 Hz..20 kHz.
bool binShown (int bin, double sampleRate);

// Height of a spectrum level above the graph's bottom edge, 0..1.
float spectrumHeight (float levelDb);

// A key-curve magnitude as a fraction of +-24 dB, -1..1.
float curveLevel (double magnitude);

// The points of the spectrum line in rect, one per shown bin of the 1024
// levels, from the lowest frequency up.
void spectrumPoints (const float* levelsDb, double sampleRate, juce::Rectangle<float> rect,
                     std::vector<juce::Point<float>>& points);
} // namespace GraphScale
