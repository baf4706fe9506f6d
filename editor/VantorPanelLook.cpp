// The panel's look-and-feel: text buttons, combo boxes and both kinds of rotary
// knob, with the knob images scaled once per pixel size.

#include "editor/VantorPanelLook.h"

#include "editor/Palette.h"

#include "BinaryData.h"

#include <cmath>

namespace
{
// ImageCache may hand back an existing cached copy. A blob that fails to decode gives an invalid
// image, which every draw method below checks before use.
juce::Image loadImage (const char* data, int size)
{
    return juce::ImageCache::getFromMemory (data, size);
}

// The point at angle a (clockwise from twelve o'clock) and radius r.
juce::Point<float> onCircle (float cx, float cy, float r, float a)
{
    // For example, a = 0 gives (cx, cy - r), the top of the circle, and a = pi/2 gives (cx + r,
    // cy).
    return { cx + r * std::sin (a), cy - r * std::cos (a) };
}

struct ControlBody
{
    juce::Rectangle<float> area;
    float radius;
};

// Shared by buttons and combo boxes: the body rectangle and its corner radius.
ControlBody controlBody (int width, int height)
{
    // The body is inset by half a pixel and shrunk by one, so its 1 px outline sits on pixel
    // centres. jmax keeps zero-sized controls from producing a negative size.
    const float w = (float) juce::jmax (width - 1, 0);
    const float h = (float) juce::jmax (height - 1, 0);
    // The corner radius is a quarter of the body height, capped at 5. A 20 px control (h = 19)
    // gets 4.75; a 40 px one gets 5.
    return { { 0.5f, 0.5f, w, h }, juce::jmin (0.25f * h, 5.0f) };
}

struct ButtonStyle
{
    juce::Colour top, bottom, glow, outline;
    juce::uint8 highlightAlpha;
};

// Warning takes precedence over on. The off style leaves the glow colour empty, because the glow
// is only drawn for toggled-on buttons.
ButtonStyle buttonStyle (bool on, bool warning)
{
    if (warning)
        return { juce::Colour (0xffe0483c), juce::Colour (0xffa8231a), Palette::warningRed, juce::Colour (0xff6e3a0e), 0x59 };
    if (on)
        return { juce::Colour (0xffffb653), juce::Colour (0xffe58124), Palette::accent, juce::Colour (0xff6e3a0e), 0x59 };
    return { juce::Colour (0xff2c2d31), juce::Colour (0xff131416), {}, juce::Colour (0xff4b4d53), 0x12 };
}

juce::Font boldFont (float height)
{
    return juce::Font (height, juce::Font::bold);
}
} // namespace

VantorPanelLook::VantorPanelLook()
    : knobImage (loadImage (BinaryData::knob_png, BinaryData::knob_pngSize)),
      capImage (loadImage (BinaryData::cap_png, BinaryData::cap_pngSize)),
      hushelBaseImage (loadImage (BinaryData::hu_knob_base_png, BinaryData::hu_knob_base_pngSize)),
      hushelRingImage (loadImage (BinaryData::hu_knob_ring_png, BinaryData::hu_knob_ring_pngSize))
{
}

// Clears the rescaled copies and the source images before the members themselves are destroyed.
VantorPanelLook::~VantorPanelLook()
{
    scaledImages.clear();
    knobImage = {};
    capImage = {};
    hushelBaseImage = {};
    hushelRingImage = {};
}

void VantorPanelLook::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                                            bool highlighted, bool down)
{
    const bool on = button.getToggleState();
    // The red style comes only from a toggled-on button whose background colour equals
    // Palette::warningRed, so the colour set on the button decides the warning.
    const bool warning = on && backgroundColour == Palette::warningRed;
    const auto style = buttonStyle (on, warning);
    const auto [body, r] = controlBody (button.getWidth(), button.getHeight());

    g.setGradientFill (juce::ColourGradient (style.top, 0.5f, 0.5f, style.bottom, 0.5f, body.getHeight() + 0.5f, false));
    g.fillRoundedRectangle (body, r);

    if (on)
    {
        // A ring 1 px outside the body, stroked 2 px wide at alpha 0x40 and grown by the same
        // radius plus one.
        const juce::Rectangle<float> glow (-0.5f, -0.5f, juce::jmax (body.getWidth() + 2.0f, 0.0f), juce::jmax (body.getHeight() + 2.0f, 0.0f));
        g.setColour (style.glow.withAlpha ((juce::uint8) 0x40));
        g.drawRoundedRectangle (glow, r + 1.0f, 2.0f);
    }

    g.setColour (style.outline);
    g.drawRoundedRectangle (body, r, 1.0f);

    // A 1 px highlight line at y = 1 between the corner arcs. It is skipped when the body is no
    // wider than twice the radius.
    const float left = r + 0.5f;
    const float right = body.getWidth() + 0.5f - r;
    if (right > left)
    {
        g.setColour (juce::Colours::white.withAlpha (style.highlightAlpha));
        g.fillRect (juce::Rectangle<float> (left, 1.0f, right - left, 1.0f));
    }

    // The hover tint is drawn before the press shade, and both are drawn over the outline.
    if (highlighted)
    {
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x0d));
        g.fillRoundedRectangle (body, r);
    }

    if (down)
    {
        g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x26));
        g.fillRoundedRectangle (body, r);
    }
}

void VantorPanelLook::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    const int height = button.getHeight();
    g.setFont (boldFont (buttonFontHeight (height)));
    // Dark text sits on the orange "on" face and light text on the dark "off" face. The text is
    // inset 3 px on each side and kept to one line.
    g.setColour (button.getToggleState() ? juce::Colour (0xff1d1206) : juce::Colour (0xffd9d5cc));
    g.drawFittedText (button.getButtonText(),
                      juce::Rectangle<int> (3, 0, juce::jmax (button.getWidth() - 6, 0), juce::jmax (height, 0)),
                      juce::Justification::centred, 1);
}

// The chevron is centred vertically near the right edge. For height 30: m = 15, s = 4.2, and the
// tip is at width - 17.
void VantorPanelLook::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int, juce::ComboBox&)
{
    const auto [body, r] = controlBody (width, height);

    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff222326), 0.0f, 0.0f, juce::Colour (0xff111214), 0.0f, (float) height, false));
    g.fillRoundedRectangle (body, r);
    g.setColour (juce::Colour (0xff4b4d53));
    g.drawRoundedRectangle (body, r, 1.0f);

    const float m = 0.5f * (float) height;
    const float ax = (float) width - m - 2.0f;
    const float s = juce::jmax (0.14f * (float) height, 3.0f);
    juce::Path arrow;
    arrow.startNewSubPath (ax - s, m - 0.5f * s);
    arrow.lineTo (ax, m + 0.5f * s);
    arrow.lineTo (ax + s, m - 0.5f * s);
    g.setColour (juce::Colour (0xffc8c4bb));
    g.strokePath (arrow, juce::PathStrokeType (1.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

float VantorPanelLook::buttonFontHeight (int buttonHeight)
{
    // Worked values: 20 px gives 9.2, clamped to 9.5; 24 px gives 11.04; 30 px gives 13.8, clamped
    // to 12.5.
    return juce::jlimit (9.5f, 12.5f, 0.46f * (float) buttonHeight);
}

juce::Font VantorPanelLook::getComboBoxFont (juce::ComboBox& box)
{
    return juce::Font (juce::jlimit (10.0f, 14.0f, 0.5f * (float) box.getHeight()), juce::Font::plain);
}

void VantorPanelLook::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // Leaves a square as wide as the box is high, plus margins, for the arrow. A 200 by 30 box
    // gets a 186 by 28 text area starting at x 6.
    label.setBounds (6, 1, box.getWidth() - box.getHeight() - 8, box.getHeight() - 2);
    label.setFont (getComboBoxFont (box));
}

void VantorPanelLook::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                        float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider)
{
    const float size = (float) juce::jmin (width, height);
    const float cx = (float) x + 0.5f * (float) width;
    const float cy = (float) y + 0.5f * (float) height;
    // For start -2.4 rad, end 2.4 rad and pos 0.5, valueAngle is 0, which is straight up.
    const float p = juce::jlimit (0.0f, 1.0f, sliderPos);
    const float valueAngle = rotaryStartAngle + p * (rotaryEndAngle - rotaryStartAngle);

    // A missing "hu" property means 0, which draws the standard knob. The optional "huScale"
    // property multiplies the Hushel knob's size.
    const int hu = slider.getProperties().getWithDefault ("hu", 0);
    if (hu >= 1)
    {
        const double scale = slider.getProperties().getWithDefault ("huScale", 1.0);
        drawHushelKnob (g, cx, cy, (float) scale * size, valueAngle, hu == 2, slider);
        return;
    }

    drawStandardKnob (g, cx, cy, size, sliderPos, rotaryStartAngle, rotaryEndAngle, valueAngle, slider);
}

void VantorPanelLook::drawStandardKnob (juce::Graphics& g, float cx, float cy, float size, float sliderPos,
                                        float startAngle, float endAngle, float valueAngle, const juce::Slider& slider)
{
    // Stroke width is 5.5% of the size, at least 2 px. The track and value arcs share one radius,
    // so the value arc overlays the track.
    const juce::PathStrokeType stroke (juce::jmax (0.055f * size, 2.0f), juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
    const float arcRadius = 0.46f * size;

    juce::Path track;
    track.addCentredArc (cx, cy, arcRadius, arcRadius, 0.0f, startAngle, endAngle, true);
    g.setColour (juce::Colour (0xff0a0b0d));
    g.strokePath (track, stroke);

    // The value arc is skipped at or very near the start position. A disabled slider draws it at
    // alpha 102 (0.4 of 255).
    if (sliderPos > 0.002f)
    {
        const float f = slider.isEnabled() ? 1.0f : 0.4f;
        juce::Path value;
        value.addCentredArc (cx, cy, arcRadius, arcRadius, 0.0f, startAngle, valueAngle, true);
        g.setColour (Palette::accent.withAlpha ((juce::uint8) juce::jmin (255, juce::roundToInt (255.0f * f))));
        g.strokePath (value, stroke);
    }

    // The knob is 80% of the slot. Its shadow disc is shifted 2% of the diameter right and 6%
    // down.
    const float kd = 0.8f * size;
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x8c));
    g.fillEllipse (cx - 0.5f * kd + 0.02f * kd, cy - 0.5f * kd + 0.06f * kd, kd, kd);

    // The images are composited at the opacity the shadow colour left behind.
    drawKnobImages (g, cx, cy, kd, valueAngle);
    drawPointer (g, cx, cy, kd, valueAngle);
}

void VantorPanelLook::drawKnobImages (juce::Graphics& g, float cx, float cy, float knobDiameter, float valueAngle) const
{
    if (knobImage.isValid())
    {
        const float w = (float) knobImage.getWidth(), h = (float) knobImage.getHeight();
        // The image centre is moved to the origin, scaled to the knob diameter, rotated by the
        // value, and then moved to (cx, cy).
        g.drawImageTransformed (knobImage, juce::AffineTransform::translation (-0.5f * w, -0.5f * h)
                                               .scaled (knobDiameter / w, knobDiameter / h)
                                               .rotated (valueAngle)
                                               .translated (cx, cy));
    }

    if (capImage.isValid())
    {
        // The cap is 68% of the knob's diameter and is not rotated.
        const float cd = 0.68f * knobDiameter;
        g.drawImage (capImage, juce::Rectangle<float> (cd, cd).withCentre ({ cx, cy }), juce::RectanglePlacement::stretchToFit);
    }
}

void VantorPanelLook::drawPointer (juce::Graphics& g, float cx, float cy, float knobDiameter, float valueAngle)
{
    const float pw = juce::jmax (0.05f * knobDiameter, 1.6f);
    // The pointer runs from 14% to 47% of the diameter along the value angle.
    const juce::Line<float> pointer (onCircle (cx, cy, 0.14f * knobDiameter, valueAngle),
                                     onCircle (cx, cy, 0.47f * knobDiameter, valueAngle));

    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x99));
    // A darker shadow stroke, 1.4 px wider and 0.8 px lower, is drawn first so the light pointer
    // sits on it.
    g.drawLine (pointer.getStart().x, pointer.getStart().y + 0.8f, pointer.getEnd().x, pointer.getEnd().y + 0.8f, pw + 1.4f);
    g.setColour (juce::Colour (0xfff6f1e4));
    g.drawLine (pointer, pw);
}

juce::Image& VantorPanelLook::getScaledImage (const juce::Image& source, int index, int pixelWidth)
{
    // The key packs layer and width together; index 1 at 412 px gives 100412. Keys stay distinct
    // only while pixelWidth is below 100000.
    const std::int64_t key = (std::int64_t) index * 100000 + pixelWidth;
    // Once the cache is full, a miss empties the whole map instead of evicting one entry. Any
    // reference returned earlier becomes invalid at that point.
    if (scaledImages.size() > maxCachedImages && scaledImages.count (key) == 0)
        scaledImages.clear();

    auto& image = scaledImages[key];
    if (image.isNull() && source.isValid())
    {
        // The height keeps the source's aspect ratio and is at least 1 px.
        const int newHeight = juce::jmax (1, juce::roundToInt ((float) source.getHeight() * (float) pixelWidth / (float) source.getWidth()));
        image = source.rescaled (pixelWidth, newHeight, juce::Graphics::highResamplingQuality);
    }

    return image;
}

void VantorPanelLook::drawHushelKnob (juce::Graphics& g, float cx, float cy, float size, float angle, bool stepped,
                                      juce::Slider& slider)
{
    // Cached images are made at device-pixel width, so a 2.0 scale factor doubles pixelWidth and
    // the image stays sharp.
    const float physicalScale = g.getInternalContext().getPhysicalPixelScaleFactor();

    drawHushelTicks (g, cx, cy, size, stepped, slider);
    if (! stepped)
        drawHushelEndSigns (g, cx, cy, size, slider);

    // The drop shadow follows a circle with radius 41% of the size, drawn under the image layers.
    const float o = 0.41f * size;
    juce::Path circle;
    circle.addEllipse (cx - o, cy - o, 2.0f * o, 2.0f * o);
    juce::DropShadow (juce::Colours::black.withAlpha ((juce::uint8) 0xb2), juce::roundToInt (juce::jmax (0.22f * o, 4.0f)),
                      { juce::roundToInt (0.04f * o), juce::roundToInt (juce::jmax (0.12f * o, 2.0f)) })
        .drawForPath (g, circle);

    const auto drawImageLayer = [this, physicalScale, &g, cx, cy] (const juce::Image& source, int index, float scale,
                                                                  float anchorX, float anchorY, float layerAngle)
    {
        if (source.isNull())
            return;

        // For example, a 418 px source at scale 0.5 and physical scale 2 gives pixelWidth 418.
        const int pixelWidth = juce::jmax (1, juce::roundToInt ((float) source.getWidth() * scale * physicalScale));
        const auto& cached = getScaledImage (source, index, pixelWidth);
        // ratio maps source pixels to cached pixels. The anchor is multiplied by it and the scale
        // divided by it, so the layer keeps the same logical size whatever the cached resolution.
        const float ratio = cached.isNull() ? 0.0f : (float) cached.getWidth() / (float) source.getWidth();

        // Resets the opacity to full so the layer is not faded by the translucent colours used for
        // the shadow and ticks.
        g.setOpacity (1.0f);
        const auto transform = juce::AffineTransform::translation (-anchorX * ratio, -anchorY * ratio)
                                   .scaled (scale / ratio)
                                   .rotated (layerAngle)
                                   .translated (cx, cy);
        if (cached.isValid() && ! g.isClipEmpty())
            g.drawImageTransformed (cached, transform);
    };

    // Sizes the images from a 390 px reference to 82% of the size. Both layers pivot on the same
    // source point, but only the ring turns with the value.
    const float scale = 0.82f * size / 390.0f;
    drawImageLayer (hushelBaseImage, 0, scale, 208.75f, 203.5f, 0.0f);
    drawImageLayer (hushelRingImage, 1, scale, 208.75f, 203.5f, angle);
}

void VantorPanelLook::drawHushelTicks (juce::Graphics& g, float cx, float cy, float size, bool stepped, const juce::Slider& slider)
{
    const auto rotary = slider.getRotaryParameters();
    // The tick count comes from the slider's range. A choice spanning 0..4 gives 5 ticks.
    const int steps = (int) std::round (slider.getMaximum() - slider.getMinimum());
    // count is always at least 2, so the angle step below never divides by zero.
    const int count = stepped ? juce::jmax (2, steps + 1) : 11;
    const float t = juce::jmax (0.04f * size, 1.8f);
    const float tickRadius = 0.475f * size;

    g.setColour (Palette::lightText.withAlpha ((juce::uint8) 0xcc));
    for (int i = 0; i < count; ++i)
    {
        const float a = rotary.startAngleRadians + (float) i * (rotary.endAngleRadians - rotary.startAngleRadians) / (float) (count - 1);
        g.fillEllipse (juce::Rectangle<float> (t, t).withCentre (onCircle (cx, cy, tickRadius, a)));
    }
}

void VantorPanelLook::drawHushelEndSigns (juce::Graphics& g, float cx, float cy, float size, const juce::Slider& slider)
{
    const auto rotary = slider.getRotaryParameters();
    const float r2 = 0.47f * size;
    const auto signBox = [] (juce::Point<float> centre) { return juce::Rectangle<float> (12.0f, 12.0f).withCentre (centre); };

    g.setFont (boldFont (juce::jmax (0.13f * size, 9.0f)));
    g.setColour (Palette::lightText.withAlpha ((juce::uint8) 0xcc));
    // "-" sits just outside the start angle and "+" just outside the end angle. Each is pushed 7
    // px outward horizontally and 4 px down inside a 12 px box.
    g.drawText ("-", signBox (onCircle (cx, cy, r2, rotary.startAngleRadians) + juce::Point<float> (-7.0f, 4.0f)), juce::Justification::centred, true);
    g.drawText ("+", signBox (onCircle (cx, cy, r2, rotary.endAngleRadians) + juce::Point<float> (7.0f, 4.0f)), juce::Justification::centred, true);
}
