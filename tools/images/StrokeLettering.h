#pragma once

#include <juce_graphics/juce_graphics.h>

// The plug-in's own lettering: every glyph is a few strokes (lines and arcs)
// in a box one unit high, so the art needs no font file and draws the same
// on every machine. Capitals fill the box; lower-case letters sit on the
// same baseline with an x-height of two thirds. It holds the letters that
// the images are lettered with; any other character draws nothing.
class StrokeLettering
{
public:
    // Centre lines of `text` with capital height `capHeight`, starting at the
    // origin (top left of the capitals). `tracking` is the extra space between
    // letters in units of the capital height.
    static juce::Path centreLines (const juce::String& text, float capHeight, float tracking);

    // The width that centreLines gives `text`, in the same units.
    static float width (const juce::String& text, float capHeight, float tracking);

    // Filled outline of the text stroked `weight` capital heights thick,
    // centred on `centre`.
    static juce::Path outline (const juce::String& text, juce::Point<float> centre,
                               float capHeight, float tracking, float weight);

private:
    struct Glyph
    {
        juce::Path strokes;
        float advance = 0.0f;
    };

    static Glyph glyphFor (juce::juce_wchar c);
};
