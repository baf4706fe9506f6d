#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The panel's two drawing coordinate systems and their mapping to the
// 944 x 840 panel pixels. Design units: the layout drawing most coordinates
// come from. Background pixels: the 2000 x 1779 background picture, which
// the Hushel strip is measured in. All arithmetic is single precision.
namespace PanelGeometry
{
// 0.42000002f is deliberately one float step above 0.42f: several rectangles
// round differently with the nearer value.
constexpr float designScaleX = 0.419844f;
constexpr float designScaleY = 0.42000002f;
constexpr float backgroundScaleX = 0.472f;
constexpr float backgroundScaleY = 0.4721754f;

// The smallest integer rectangle containing the float rectangle.
juce::Rectangle<int> enclosingRect (float x, float y, float w, float h);

// The smallest integer rectangle containing the design rectangle (x1, y1)-(x2, y2).
juce::Rectangle<int> keyPanelRect (float x1, float y1, float x2, float y2);

// keyPanelRect grown by one pixel on every side.
juce::Rectangle<int> keyPanelBounds (float x1, float y1, float x2, float y2);

// The smallest integer rectangle containing a rectangle in background pixels.
juce::Rectangle<int> backgroundRect (float x, float y, float w, float h);

// A channel or mix knob with its rotary area of `size` pixels centred on
// (cx, cy) in panel pixels, its 20-pixel text box below and its label above.
void placeStripKnob (juce::Slider& knob, juce::Label& label, int cx, int cy, int size);

// A Hushel knob centred on (x, y) in background pixels, `size` background
// pixels across, with its label above.
void placeKnobWithLabel (juce::Slider& knob, juce::Label& label, float x, float y, float size);
} // namespace PanelGeometry
