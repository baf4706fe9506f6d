#pragma once

#include <juce_graphics/juce_graphics.h>

// The editor's whole background picture, 2000 x 1779 RGB, drawn in the
// panel's 944 x 840 layout coordinates and scaled up. It carries only what
// never changes: frame and screws, pockets behind the buttons, the VU
// faces, the key area with its cells and the Hushel strip. Every text that
// the editor writes itself (title, headers, scales, captions, section titles)
// is left out.
class BackgroundArt
{
public:
    static constexpr int width = 2000;
    static constexpr int height = 1779;

    static juce::Image create();

private:
    static void drawFace (juce::Image& image);
    static void drawTopBar (juce::Graphics& g);
    static void drawChannelStrips (juce::Graphics& g);
    static void drawMeterFace (juce::Graphics& g, juce::Rectangle<float> face);
    static void drawCentreColumn (juce::Graphics& g);
    static void drawKeyArea (juce::Graphics& g);
    static void drawKeyCell (juce::Graphics& g, juce::Rectangle<float> cell, float titleCentreY);
    static void drawHushelStrip (juce::Graphics& g);
    static void drawVents (juce::Graphics& g, juce::Point<float> centre);
    static void drawScrews (juce::Graphics& g);
};
