#pragma once

#include <juce_graphics/juce_graphics.h>

#include <functional>

// Builds an ARGB image from a colour function of the image point, averaging
// a grid of samples inside each pixel so edges come out smooth.
class PixelShader
{
public:
    using Shade = std::function<juce::Colour (float x, float y)>;

    static juce::Image render (int width, int height, const Shade& shade, int samplesPerAxis = 3);
};
