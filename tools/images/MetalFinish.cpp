// Brush marks and grain: seeded, smoothed noise that scales each pixel's brightness.

#include "MetalFinish.h"

// The white buffer holds length + window values, so the running window never reads past its end.
// The sum starts over the first window; each step adds the next value and drops the oldest. The
// gain is about 3.72 for window 40 and about 1.02 for window 3, and the result is clamped to
// −1..1.
std::vector<float> MetalFinish::smoothedNoise (int length, int window, juce::Random& random)
{
    std::vector<float> white ((size_t) (length + window));
    for (auto& v : white)
        v = random.nextFloat() * 2.0f - 1.0f;

    // A running mean shrinks the spread by sqrt(window); scale it back so the
    // streaks keep roughly the range -1..1.
    const float gain = std::sqrt ((float) window) / 1.7f;
    std::vector<float> smooth ((size_t) length);
    float sum = 0.0f;
    for (int i = 0; i < window; ++i)
        sum += white[(size_t) i];

    for (int i = 0; i < length; ++i)
    {
        smooth[(size_t) i] = juce::jlimit (-1.0f, 1.0f, sum / (float) window * gain);
        sum += white[(size_t) (i + window)] - white[(size_t) i];
    }

    return smooth;
}

void MetalFinish::scalePixel (juce::Image::BitmapData& data, int x, int y, float factor)
{
    const auto c = data.getPixelColour (x, y);
    // Only red, green and blue are scaled and clamped to 0..255; alpha is kept.
    const auto scale = [factor] (juce::uint8 v) { return (juce::uint8) juce::jlimit (0, 255, juce::roundToInt ((float) v * factor)); };
    data.setPixelColour (x, y, juce::Colour (scale (c.getRed()), scale (c.getGreen()), scale (c.getBlue()), c.getAlpha()));
}

void MetalFinish::brushHorizontal (juce::Image& image, juce::Rectangle<int> area, float depth, int seed)
{
    // Clipping to the image keeps every BitmapData access inside the image.
    area = area.getIntersection (image.getBounds());
    juce::Image::BitmapData data (image, juce::Image::BitmapData::readWrite);
    juce::Random random (seed);

    // One tone per row, then a fresh streak for each row, all drawn from one Random. The order of
    // these draws therefore fixes the pattern for a given seed. Each pixel mixes 35% row tone with
    // 65% streak.
    const auto rowTone = smoothedNoise (area.getHeight(), 3, random);
    for (int y = area.getY(); y < area.getBottom(); ++y)
    {
        const auto streak = smoothedNoise (area.getWidth(), 40, random);
        const float row = rowTone[(size_t) (y - area.getY())];
        for (int x = area.getX(); x < area.getRight(); ++x)
            scalePixel (data, x, y, 1.0f + depth * (0.35f * row + 0.65f * streak[(size_t) (x - area.getX())]));
    }
}

void MetalFinish::addGrain (juce::Image& image, juce::Rectangle<int> area, float depth, int seed)
{
    area = area.getIntersection (image.getBounds());
    juce::Image::BitmapData data (image, juce::Image::BitmapData::readWrite);
    juce::Random random (seed);

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            scalePixel (data, x, y, 1.0f + depth * (random.nextFloat() * 2.0f - 1.0f));
}
