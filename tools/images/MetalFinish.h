#pragma once

#include <juce_graphics/juce_graphics.h>

// Surface finishes applied to pixels after the shapes are drawn: long
// horizontal brush marks and fine grain. Each takes a seed, so the same call
// always gives the same pixels.
class MetalFinish
{
public:
    // Horizontal brush marks over `area`: each pixel's brightness is scaled
    // by 1 + depth x (a streak value between -1 and 1).
    static void brushHorizontal (juce::Image& image, juce::Rectangle<int> area, float depth, int seed);

    // Independent per-pixel grain over `area`.
    static void addGrain (juce::Image& image, juce::Rectangle<int> area, float depth, int seed);

private:
    static std::vector<float> smoothedNoise (int length, int window, juce::Random& random);
    static void scalePixel (juce::Image::BitmapData& data, int x, int y, float factor);
};
