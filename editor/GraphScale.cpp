// The graph's axes: where a frequency and a level sit, which spectrum bins a
// rate shows, and the spectrum's points in a rectangle.

#include "editor/GraphScale.h"

#include <algorithm>
#include <cmath>

namespace GraphScale
{
namespace
{
// The spectrum's vertical span: -90 dB at the bottom plus 84 dB of range puts the top edge at -6
// dB.
constexpr float spectrumBottomDb = -90.0f;
constexpr float spectrumRangeDb = 84.0f;
constexpr float curveRangeDb = 24.0f;
constexpr int fftSize = 2048;
// The FFT's 2048 points give 1024 bins, from DC up to just below half the sample rate.
constexpr int binCount = fftSize / 2;

} // namespace

float frequencyFraction (double hz)
{
    // A log ratio, so equal frequency ratios span equal widths; for example, 632.5 Hz, the
    // geometric middle of 20 and 20000, gives 0.5.
    return (float) (std::log (hz / lowestHz) / std::log (highestHz / lowestHz));
}

double displaySampleRate (double processorRate)
{
    // Zero, negative and NaN rates all fail the test and fall back to 48 kHz.
    return processorRate > 0.0 ? processorRate : 48000.0;
}

double binFrequency (int bin, double sampleRate)
{
    // At 48 kHz each bin is 23.4375 Hz wide, so bin 1 sits at 23.4 Hz.
    return bin * sampleRate / fftSize;
}

bool binShown (int bin, double sampleRate)
{
    const double hz = binFrequency (bin, sampleRate);
    return hz >= lowestHz && hz <= highestHz;
}

float spectrumHeight (float levelDb)
{
    // For example, -48 dB gives (-48 + 90) / 84 = 0.5; levels outside -90..-6 dB stick to the
    // edges.
    return std::clamp ((levelDb - spectrumBottomDb) / spectrumRangeDb, 0.0f, 1.0f);
}

float curveLevel (double magnitude)
{
    // The 1e-9 floor (-180 dB) keeps a zero magnitude out of log10; the clamp then pins it at -1.
    const auto db = (float) (20.0 * std::log10 (std::max (magnitude, 1e-9)));
    return std::clamp (db / curveRangeDb, -1.0f, 1.0f);
}

void spectrumPoints (const float* levelsDb, double sampleRate, juce::Rectangle<float> rect,
                     std::vector<juce::Point<float>>& points)
{
    points.clear();
    // Bin 0 (0 Hz) is skipped because its log position is undefined. At 48 kHz bins 1..853 are
    // drawn, since bin 854 is at 20015.6 Hz.
    for (int k = 1; k < binCount; ++k)
        if (binShown (k, sampleRate))
            points.emplace_back (rect.getX() + rect.getWidth() * frequencyFraction (binFrequency (k, sampleRate)),
                                 rect.getBottom() - spectrumHeight (levelsDb[k]) * rect.getHeight());
}
} // namespace GraphScale
