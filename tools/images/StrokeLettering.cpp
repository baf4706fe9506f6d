// The strokes of each capital and lower-case glyph, and a text's centre lines,
// width and outline.

#include "StrokeLettering.h"

namespace
{
constexpr float pi = juce::MathConstants<float>::pi;
// Space after every glyph's box, in capital heights; width() takes it back off the last letter.
constexpr float letterGap = 0.2f;

// `points` must hold at least one point, since the first is read before the loop.
void line (juce::Path& p, std::initializer_list<juce::Point<float>> points)
{
    auto it = points.begin();
    p.startNewSubPath (*it);
    for (++it; it != points.end(); ++it)
        p.lineTo (*it);
}

// Angles run clockwise from twelve o'clock, as in juce::Path::addCentredArc.
void arc (juce::Path& p, float cx, float cy, float rx, float ry, float from, float to)
{
    // Passing true starts the arc as a new sub-path, so it is not joined by a line to the end of
    // the previous stroke.
    p.addCentredArc (cx, cy, rx, ry, 0.0f, from, to, true);
}

// Sets `w` to the glyph's box width and appends its strokes; a capital not listed leaves both
// untouched.
void capitalStrokes (juce::juce_wchar c, juce::Path& p, float& w)
{
    switch (c)
    {
        case 'A': w = 0.8f;  line (p, { { 0, 1 }, { 0.4f, 0 }, { 0.8f, 1 } }); line (p, { { 0.15f, 0.64f }, { 0.65f, 0.64f } }); break;
        case 'D': w = 0.74f; line (p, { { 0.3f, 1 }, { 0, 1 }, { 0, 0 }, { 0.3f, 0 } }); arc (p, 0.3f, 0.5f, 0.44f, 0.5f, 0, pi); break;
        case 'E': w = 0.6f;  line (p, { { 0.6f, 0 }, { 0, 0 }, { 0, 1 }, { 0.6f, 1 } }); line (p, { { 0, 0.5f }, { 0.5f, 0.5f } }); break;
        case 'F': w = 0.58f; line (p, { { 0.58f, 0 }, { 0, 0 }, { 0, 1 } }); line (p, { { 0, 0.5f }, { 0.5f, 0.5f } }); break;
        case 'H': w = 0.72f; line (p, { { 0, 0 }, { 0, 1 } }); line (p, { { 0.72f, 0 }, { 0.72f, 1 } }); line (p, { { 0, 0.5f }, { 0.72f, 0.5f } }); break;
        // Width 0 because the single stroke lies on x = 0; only the letter gap spaces it from its
        // neighbours.
        case 'I': w = 0.0f;  line (p, { { 0, 0 }, { 0, 1 } }); break;
        case 'K': w = 0.66f; line (p, { { 0, 0 }, { 0, 1 } }); line (p, { { 0.66f, 0 }, { 0, 0.62f } }); line (p, { { 0.24f, 0.42f }, { 0.68f, 1 } }); break;
        case 'L': w = 0.56f; line (p, { { 0, 0 }, { 0, 1 }, { 0.56f, 1 } }); break;
        case 'M': w = 0.9f;  line (p, { { 0, 1 }, { 0, 0 }, { 0.45f, 0.72f }, { 0.9f, 0 }, { 0.9f, 1 } }); break;
        case 'O': w = 0.96f; p.addEllipse (0, 0, 0.96f, 1); break;
        case 'R': w = 0.66f; line (p, { { 0, 1 }, { 0, 0 }, { 0.38f, 0 } }); arc (p, 0.38f, 0.27f, 0.26f, 0.27f, 0, pi); line (p, { { 0.38f, 0.54f }, { 0, 0.54f } }); line (p, { { 0.34f, 0.54f }, { 0.66f, 1 } }); break;
        // Two open arcs, upper and lower bowls, whose ends meet near the middle to form the spine.
        case 'S': w = 0.64f; arc (p, 0.32f, 0.25f, 0.32f, 0.25f, 0.42f * pi, -pi); arc (p, 0.32f, 0.75f, 0.33f, 0.25f, 0, 1.58f * pi); break;
        case 'T': w = 0.66f; line (p, { { 0, 0 }, { 0.66f, 0 } }); line (p, { { 0.33f, 0 }, { 0.33f, 1 } }); break;
        case 'U': w = 0.7f;  line (p, { { 0, 0 }, { 0, 0.65f } }); arc (p, 0.35f, 0.65f, 0.35f, 0.35f, -0.5f * pi, -1.5f * pi); line (p, { { 0.7f, 0.65f }, { 0.7f, 0 } }); break;
        case 'Y': w = 0.72f; line (p, { { 0, 0 }, { 0.36f, 0.52f }, { 0.72f, 0 } }); line (p, { { 0.36f, 0.52f }, { 0.36f, 1 } }); break;
        default: break;
    }
}

// Lower-case strokes start at y = 0.34 and reach the baseline at y = 1, giving the two-thirds
// x-height.
void smallStrokes (juce::juce_wchar c, juce::Path& p, float& w)
{
    switch (c)
    {
        case 'a': w = 0.58f; p.addEllipse (0, 0.34f, 0.58f, 0.66f); line (p, { { 0.58f, 0.34f }, { 0.58f, 1 } }); break;
        case 'e': w = 0.6f;  line (p, { { 0.02f, 0.67f }, { 0.6f, 0.67f } }); arc (p, 0.3f, 0.67f, 0.3f, 0.33f, 0.5f * pi, -1.24f * pi); break;
        case 'n': w = 0.54f; line (p, { { 0, 0.34f }, { 0, 1 } }); arc (p, 0.27f, 0.62f, 0.27f, 0.28f, -0.5f * pi, 0.5f * pi); line (p, { { 0.54f, 0.62f }, { 0.54f, 1 } }); break;
        case 'o': w = 0.64f; p.addEllipse (0, 0.34f, 0.64f, 0.66f); break;
        case 'r': w = 0.36f; line (p, { { 0, 0.34f }, { 0, 1 } }); arc (p, 0.3f, 0.64f, 0.3f, 0.3f, -0.5f * pi, 0.1f * pi); break;
        case 's': w = 0.5f;  arc (p, 0.25f, 0.505f, 0.25f, 0.165f, 0.42f * pi, -pi); arc (p, 0.25f, 0.835f, 0.26f, 0.165f, 0, 1.58f * pi); break;
        case 't': w = 0.38f; line (p, { { 0.12f, 0.08f }, { 0.12f, 0.84f } }); arc (p, 0.3f, 0.84f, 0.18f, 0.16f, -0.5f * pi, -0.95f * pi); line (p, { { 0, 0.36f }, { 0.38f, 0.36f } }); break;
        case 'v': w = 0.58f; line (p, { { 0, 0.34f }, { 0.29f, 1 }, { 0.58f, 0.34f } }); break;
        case 'w': w = 0.88f; line (p, { { 0, 0.34f }, { 0.2f, 1 }, { 0.44f, 0.46f }, { 0.68f, 1 }, { 0.88f, 0.34f } }); break;
        default: break;
    }
}
} // namespace

StrokeLettering::Glyph StrokeLettering::glyphFor (juce::juce_wchar c)
{
    Glyph glyph;
    float w = 0.0f;

    // A space has no strokes, only width; any character not handled here keeps w = 0 and advances
    // by the letter gap alone.
    if (c == ' ')
        w = 0.22f;
    else if (juce::CharacterFunctions::isUpperCase (c))
        capitalStrokes (c, glyph.strokes, w);
    else
        smallStrokes (c, glyph.strokes, w);

    glyph.advance = w + letterGap;
    return glyph;
}

juce::Path StrokeLettering::centreLines (const juce::String& text, float capHeight, float tracking)
{
    juce::Path result;
    float x = 0.0f;

    for (auto c : text)
    {
        const auto glyph = glyphFor (c);
        result.addPath (glyph.strokes, juce::AffineTransform::translation (x, 0.0f).scaled (capHeight));
        // Tracking is added after every glyph, the last included.
        x += glyph.advance + tracking;
    }

    return result;
}

float StrokeLettering::width (const juce::String& text, float capHeight, float tracking)
{
    float x = 0.0f;
    for (auto c : text)
        x += glyphFor (c).advance + tracking;

    // Drops the trailing gap and tracking of the last glyph: "LI" with tracking 0.1 sums 0.86 +
    // 0.3 = 1.16, less 0.3 gives 0.86; empty text would go negative, hence the clamp to 0.
    return juce::jmax (0.0f, x - letterGap - tracking) * capHeight;
}

juce::Path StrokeLettering::outline (const juce::String& text, juce::Point<float> centre,
                                     float capHeight, float tracking, float weight)
{
    auto lines = centreLines (text, capHeight, tracking);
    // Moves the lines so the text's width and capital height are both centred on `centre`.
    lines.applyTransform (juce::AffineTransform::translation (centre.x - 0.5f * width (text, capHeight, tracking),
                                                              centre.y - 0.5f * capHeight));
    juce::Path filled;
    // Stroke thickness scales with the capital height; rounded caps and curved joints soften the
    // stroke ends and corners.
    juce::PathStrokeType (weight * capHeight, juce::PathStrokeType::curved, juce::PathStrokeType::rounded)
        .createStrokedPath (filled, lines);
    return filled;
}
