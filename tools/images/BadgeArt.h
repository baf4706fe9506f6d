#pragma once

#include <juce_graphics/juce_graphics.h>

// The name plate (300 x 271) and the maker's logo (760 x 256), both RGBA
// with transparent surroundings, lettered with StrokeLettering.
class BadgeArt
{
public:
    static juce::Image namePlate();
    static juce::Image makerLogo();

private:
    static void drawPlateBody (juce::Graphics& g, juce::Rectangle<float> body);
    static void drawScaleArc (juce::Graphics& g, juce::Point<float> pivot, float radius);
    static void drawLettering (juce::Graphics& g, const juce::Path& letters, juce::Colour top, juce::Colour bottom);
};
