// The name plate (body, scale arc and lettering) and the maker's logo.

#include "BadgeArt.h"

#include "MetalFinish.h"
#include "StrokeLettering.h"
#include "editor/Palette.h"

namespace
{
// Shared by the plate's rim and the cream part of the scale.
const juce::Colour cream (0xffe9dec4);
using Palette::accent;
using Palette::lightText;
using Palette::warningRed;
// Multiplying by this turns degrees into radians.
constexpr float degrees = juce::MathConstants<float>::pi / 180.0f;

// The angle is clockwise from twelve o'clock, the same convention juce::Path::addCentredArc uses,
// and y grows downward, hence the minus on cosine. An angle of 0 gives the point straight above
// the pivot.
juce::Point<float> onCircle (juce::Point<float> pivot, float radius, float angle)
{
    return { pivot.x + radius * std::sin (angle), pivot.y - radius * std::cos (angle) };
}
} // namespace

// The body is drawn in a scope that ends before addGrain edits the pixels. The arc and lettering
// are drawn afterwards with a new Graphics, so they stay free of grain. The grain area is the body
// reduced by 14, which keeps it inside the 8-unit cream rim.
juce::Image BadgeArt::namePlate()
{
    juce::Image image (juce::Image::ARGB, 300, 271, true);
    const auto body = juce::Rectangle<float> (6.0f, 5.0f, 288.0f, 258.0f);
    {
        juce::Graphics g (image);
        drawPlateBody (g, body);
    }
    MetalFinish::addGrain (image, body.reduced (14.0f).toNearestInt(), 0.05f, 3);

    juce::Graphics g (image);
    // With pivot y 232 and radius 150, the arc's top sits at y 82, centred on the 300-wide image.
    drawScaleArc (g, { 150.0f, 232.0f }, 150.0f);

    const auto name = StrokeLettering::outline ("Kestrow", { 150.0f, 170.0f }, 42.0f, 0.06f, 0.14f);
    g.setColour (juce::Colour (0xa0000000));
    // A copy shifted 2.5 down serves as a drop shadow under the gradient-filled name.
    g.fillPath (name, juce::AffineTransform::translation (0.0f, 2.5f));
    drawLettering (g, name, juce::Colour (0xfff7efdc), juce::Colour (0xffcdbf9e));

    const auto edition = StrokeLettering::outline ("FREE", { 150.0f, 220.0f }, 17.0f, 0.55f, 0.17f);
    g.setColour (accent);
    g.fillPath (edition);
    return image;
}

void BadgeArt::drawPlateBody (juce::Graphics& g, juce::Rectangle<float> body)
{
    constexpr float corner = 30.0f;
    g.setColour (juce::Colour (0x80000000));
    g.fillRoundedRectangle (body.translated (0.0f, 3.0f), corner);

    g.setGradientFill (juce::ColourGradient (cream.brighter (0.15f), 0.0f, body.getY(), cream.darker (0.45f), 0.0f, body.getBottom(), false));
    g.fillRoundedRectangle (body, corner);

    const auto inner = body.reduced (8.0f);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff2e3136), 0.0f, inner.getY(), juce::Colour (0xff121316), 0.0f, inner.getBottom(), false));
    g.fillRoundedRectangle (inner, corner - 8.0f);
    g.setColour (juce::Colour (0xff08090a));
    g.drawRoundedRectangle (inner, corner - 8.0f, 2.0f);

    // Inner shadow of the cream rim on the dark field.
    g.setGradientFill (juce::ColourGradient (juce::Colour (0x70000000), 0.0f, inner.getY(), juce::Colour (0x00000000), 0.0f, inner.getY() + 22.0f, false));
    g.fillRoundedRectangle (inner.withHeight (40.0f), corner - 8.0f);
}

void BadgeArt::drawScaleArc (juce::Graphics& g, juce::Point<float> pivot, float radius)
{
    // The scale spans ±44 degrees, and its last 22 degrees are red.
    constexpr float start = -44.0f * degrees, end = 44.0f * degrees, redFrom = 22.0f * degrees;

    juce::Path scale;
    scale.addCentredArc (pivot.x, pivot.y, radius, radius, 0.0f, start, redFrom, true);
    g.setColour (cream.withAlpha (0.85f));
    g.strokePath (scale, juce::PathStrokeType (2.4f));

    juce::Path red;
    // The red arc lies 3 units outside the cream one and is drawn thicker.
    red.addCentredArc (pivot.x, pivot.y, radius + 3.0f, radius + 3.0f, 0.0f, redFrom, end, true);
    g.setColour (warningRed.brighter (0.25f));
    g.strokePath (red, juce::PathStrokeType (6.0f));

    // Eleven ticks 8.8 degrees apart, from −44 to 44. Ticks 0, 5 and 10 (at −44, 0 and 44 degrees)
    // are long. Only the ticks at 26.4, 35.2 and 44 degrees pass the red threshold; the tick at
    // 17.6 stays cream.
    for (int i = 0; i <= 10; ++i)
    {
        const float a = start + (end - start) * (float) i / 10.0f;
        const float length = i % 5 == 0 ? 16.0f : 9.0f;
        g.setColour (a > redFrom + 0.01f ? warningRed.brighter (0.25f) : cream.withAlpha (0.85f));
        g.drawLine ({ onCircle (pivot, radius + 5.0f, a), onCircle (pivot, radius + 5.0f + length, a) }, 2.6f);
    }

    // A small needle resting left of centre.
    g.setColour (accent);
    // The needle runs from 82% of the radius out to 18 units past the arc, at −14 degrees.
    g.drawLine ({ onCircle (pivot, radius * 0.82f, -14.0f * degrees), onCircle (pivot, radius + 18.0f, -14.0f * degrees) }, 2.6f);
}

// The gradient spans the path's own bounds, so the top colour lands on the tops of the glyphs
// wherever they are placed.
void BadgeArt::drawLettering (juce::Graphics& g, const juce::Path& letters, juce::Colour top, juce::Colour bottom)
{
    const auto bounds = letters.getBounds();
    g.setGradientFill (juce::ColourGradient (top, 0.0f, bounds.getY(), bottom, 0.0f, bounds.getBottom(), false));
    g.fillPath (letters);
}

juce::Image BadgeArt::makerLogo()
{
    juce::Image image (juce::Image::ARGB, 760, 256, true);
    juce::Graphics g (image);

    // Both words are centred on x 380, half the 760-pixel width.
    const auto word = StrokeLettering::outline ("Morvane", { 380.0f, 78.0f }, 112.0f, 0.05f, 0.12f);
    g.setColour (juce::Colour (0x90000000));
    g.fillPath (word, juce::AffineTransform::translation (0.0f, 5.0f));
    drawLettering (g, word, juce::Colour (0xfff1ece0), lightText.darker (0.25f));

    constexpr float audioHeight = 52.0f, audioTracking = 0.5f;
    const float audioWidth = StrokeLettering::width ("AUDIO", audioHeight, audioTracking);
    g.setColour (accent);
    g.fillPath (StrokeLettering::outline ("AUDIO", { 380.0f, 200.0f }, audioHeight, audioTracking, 0.17f));

    const float gap = 28.0f, lineLength = 150.0f;
    // Each 150-long bar ends or starts 28 units from the word's edge. The bars are 6 tall at y
    // 197, so they are centred on the word's y of 200.
    g.fillRoundedRectangle (380.0f - 0.5f * audioWidth - gap - lineLength, 197.0f, lineLength, 6.0f, 3.0f);
    g.fillRoundedRectangle (380.0f + 0.5f * audioWidth + gap, 197.0f, lineLength, 6.0f, 3.0f);
    return image;
}
