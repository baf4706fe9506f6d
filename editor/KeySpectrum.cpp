// The key spectrum's window, FFT and falling peaks.

#include "editor/KeySpectrum.h"

#include <algorithm>
#include <cmath>

namespace KeySpectrum
{
namespace
{
constexpr float twoPi = 6.2831855f;
// The magnitude of a full-scale sine's bin under the Hann window.
constexpr float fullScale = 1.0f / 512.0f;
constexpr float fallPerUpdateDb = 1.2f;
} // namespace

void update (const float* keyScope, int writeIndex, juce::dsp::FFT& fft, float* work, float* levelsDb)
{
    constexpr int mask = scopeSize - 1;
    for (int i = 0; i < fftSize; ++i)
    {
        const float window = 0.5f - 0.5f * std::cos ((float) i * twoPi / (float) (fftSize - 1));
        work[i] = window * keyScope[(writeIndex - fftSize + i) & mask];
    }
    std::fill (work + fftSize, work + 2 * fftSize, 0.0f);

    fft.performFrequencyOnlyForwardTransform (work);

    for (int k = 0; k < numBins; ++k)
    {
        const float db = 20.0f * std::log10 (work[k] * fullScale + 1e-9f);
        levelsDb[k] = std::max (levelsDb[k] - fallPerUpdateDb, db);
    }
}
} // namespace KeySpectrum
