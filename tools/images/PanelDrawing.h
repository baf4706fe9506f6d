#pragma once

#include <juce_graphics/juce_graphics.h>

// Drawing pieces shared by the images: screws, recesses, raised plates and
// engraved lines. All work in the graphics context's current coordinates.
class PanelDrawing
{
public:
    // A countersunk slotted screw head; `slotAngle` turns the slot (radians).
    static void screw (juce::Graphics& g, juce::Point<float> centre, float radius, float slotAngle);

    // A pocket sunk into the surface: darker floor, shadow along the top
    // edge, a light lip along the bottom edge.
    static void recess (juce::Graphics& g, juce::Rectangle<float> area, float cornerRadius, float depth);

    // A plate standing proud of the surface, filled with a vertical gradient
    // from `top` to `bottom`; translucent colours let the finish below show.
    static void raisedPlate (juce::Graphics& g, juce::Rectangle<float> area, float cornerRadius,
                             juce::Colour top, juce::Colour bottom);

    // A horizontal groove: a dark line over a light one.
    static void engravedLine (juce::Graphics& g, float x1, float x2, float y, float weight);

    // Fills `shape` as if stamped into the surface: shadow above, light
    // below, then the face colour.
    static void debossed (juce::Graphics& g, const juce::Path& shape, juce::Colour face, float offset);
};
