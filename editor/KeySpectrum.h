#pragma once

#include <juce_dsp/juce_dsp.h>

// The key spectrum shown in the graph: a Hann-windowed FFT of 2048 points
// over the newest key samples, in dB relative to a full-scale sine, each bin
// jumping up at once and falling by 1.2 dB per update.
namespace KeySpectrum
{
constexpr int fftOrder = 11;
constexpr int fftSize = 1 << fftOrder;
constexpr int numBins = fftSize / 2;
constexpr int scopeSize = 8192;
constexpr float initialDb = -120.0f;

// Updates levelsDb (numBins values) from the key ring of scopeSize samples
// whose next write position is writeIndex. work holds 2 * fftSize floats.
// Allocates nothing.
void update (const float* keyScope, int writeIndex, juce::dsp::FFT& fft, float* work, float* levelsDb);
} // namespace KeySpectrum
