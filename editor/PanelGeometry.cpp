// Design units and background pixels as panel rectangles, and the placing of a
// knob with its label.

#include "editor/PanelGeometry.h"

#include <cmath>

namespace PanelGeometry
{
juce::Rectangle<int> enclosingRect (float x, float y, float w, float h)
{
    // Left and top are floored and right and bottom are ceiled; for example, x 10.3 and w 5.4 give
    // right 15.7, so left is 10 and width 16 - 10 = 6.
    const float right = x + w;
    const float bottom = y + h;
    const int left = (int) std::floor (x);
    const int top = (int) std::floor (y);
    return { left, top, (int) std::ceil (right) - left, (int) std::ceil (bottom) - top };
}

juce::Rectangle<int> keyPanelRect (float x1, float y1, float x2, float y2)
{
    // The width is scaled from the corner difference rather than from two scaled corners, all in
    // float; the rounding of the edges depends on this.
    return enclosingRect (x1 * designScaleX, y1 * designScaleY, (x2 - x1) * designScaleX, (y2 - y1) * designScaleY);
}

juce::Rectangle<int> keyPanelBounds (float x1, float y1, float x2, float y2)
{
    const auto r = keyPanelRect (x1, y1, x2, y2);
    // jmax stops a rectangle with reversed corners from growing to a negative size.
    return { r.getX() - 1, r.getY() - 1, juce::jmax (r.getWidth() + 2, 0), juce::jmax (r.getHeight() + 2, 0) };
}

juce::Rectangle<int> backgroundRect (float x, float y, float w, float h)
{
    return enclosingRect (x * backgroundScaleX, y * backgroundScaleY, w * backgroundScaleX, h * backgroundScaleY);
}

void placeStripKnob (juce::Slider& knob, juce::Label& label, int cx, int cy, int size)
{
    // The knob box is 90 pixels wide, centred on cx, and size + 20 tall so the text box fits below
    // the rotary area. The label ends 2 pixels above it.
    const int top = cy - size / 2;
    knob.setBounds (cx - 45, top, 90, size + 20);
    label.setBounds (cx - 50, top - 16, 100, 14);
}

void placeKnobWithLabel (juce::Slider& knob, juce::Label& label, float x, float y, float size)
{
    // For example, a size of 160 background pixels becomes round(75.52) = 76 panel pixels.
    const int s = juce::roundToInt (size * backgroundScaleX);
    const int cx = juce::roundToInt (x * backgroundScaleX);
    const int cy = juce::roundToInt (y * backgroundScaleY);
    // Never narrower than 76 pixels, however small the knob, while the height still follows s.
    const int w = juce::jmax (s, 76);
    const int top = cy - s / 2;
    knob.setBounds (cx - w / 2, top, w, s + 16);
    label.setBounds (cx - 60, top - 16, 120, 14);
}
} // namespace PanelGeometry
