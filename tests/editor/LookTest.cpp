// How the panel's look draws buttons, combo boxes and knobs.
#include "editor/Palette.h"
#include "editor/VantorPanelLook.h"

#include <gtest/gtest.h>

namespace
{
constexpr float pi = juce::MathConstants<float>::pi;
// Angles run clockwise from straight up (see onCircle), so the sweep spans 0.8 pi on either side
// of the top, 1.6 pi in all.
constexpr float startAngle = 1.2f * pi, endAngle = 2.8f * pi;

juce::Image blankImage (int width, int height)
{
    // The image is filled opaque black, so anything the look draws shows against a known colour.
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics (image).fillAll (juce::Colours::black);
    return image;
}

juce::Point<float> onCircle (juce::Point<float> centre, float r, float a)
{
    // Angle 0 points up and angles grow clockwise, since screen y grows downwards.
    return { centre.x + r * std::sin (a), centre.y - r * std::cos (a) };
}

juce::Colour pixelAt (const juce::Image& image, juce::Point<float> p)
{
    // Rounds to the nearest pixel rather than truncating.
    return image.getPixelAt (juce::roundToInt (p.x), juce::roundToInt (p.y));
}

// ---------------------------------------------------------------------------

struct ButtonCase
{
    const char* name;
    bool on;
    // Set as the button's on colour; it reaches the look only when on is true.
    juce::uint32 onColour;
    // Expected colour near the top centre of the body, within 12 per channel.
    juce::uint32 bodyTop;
};

class ButtonBody : public testing::TestWithParam<ButtonCase> {};

juce::Image drawButton (VantorPanelLook& look, juce::TextButton& button, bool highlighted, bool down)
{
    auto image = blankImage (button.getWidth(), button.getHeight());
    juce::Graphics g (image);
    // Picks the colour the way a toggled TextButton does, then calls the look's background drawing
    // directly.
    const auto colour = button.findColour (button.getToggleState() ? juce::TextButton::buttonOnColourId : juce::TextButton::buttonColourId);
    look.drawButtonBackground (g, button, colour, highlighted, down);
    return image;
}
} // namespace

TEST_P (ButtonBody, TopOfTheBodyShowsTheStateGradient)
{
    const auto& c = GetParam();
    VantorPanelLook look;
    juce::TextButton button ("EXT KEY");
    button.setBounds (0, 0, 80, 40);
    button.setColour (juce::TextButton::buttonColourId, Palette::panelFill);
    button.setColour (juce::TextButton::buttonOnColourId, juce::Colour (c.onColour));
    button.setToggleState (c.on, juce::dontSendNotification);

    const auto image = drawButton (look, button, false, false);
    // Three pixels down at the horizontal centre, inside the top of the body's gradient.
    const auto top = image.getPixelAt (40, 3);
    const auto expected = juce::Colour (c.bodyTop);
    EXPECT_NEAR (top.getRed(), expected.getRed(), 12) << c.name;
    EXPECT_NEAR (top.getGreen(), expected.getGreen(), 12) << c.name;
    EXPECT_NEAR (top.getBlue(), expected.getBlue(), 12) << c.name;
}

// Only the on colour 0xffb3261e gives the warning top. 0xffb3261f, one blue step away, gets the
// same top as the accent case, and off buttons show the same top whatever their on colour.
INSTANTIATE_TEST_SUITE_P (States, ButtonBody,
                          testing::Values (ButtonCase { "warning", true, 0xffb3261e, 0xffe0483c },
                                           ButtonCase { "onAccent", true, 0xffe0a030, 0xffffb653 },
                                           ButtonCase { "onNearlyRed", true, 0xffb3261f, 0xffffb653 },
                                           ButtonCase { "offWithRedOnColour", false, 0xffb3261e, 0xff2c2d31 },
                                           ButtonCase { "off", false, 0xffe0a030, 0xff2c2d31 }),
                          [] (const testing::TestParamInfo<ButtonCase>& info) { return std::string (info.param.name); });

TEST (ButtonOverlays, HoverLightensPressDarkensAndBothApplyTogether)
{
    VantorPanelLook look;
    juce::TextButton button ("UNDO");
    button.setBounds (0, 0, 60, 29);

    const auto plain = drawButton (look, button, false, false).getPixelAt (30, 15);
    const auto hover = drawButton (look, button, true, false).getPixelAt (30, 15);
    const auto pressed = drawButton (look, button, false, true).getPixelAt (30, 15);
    const auto both = drawButton (look, button, true, true).getPixelAt (30, 15);

    // Hover lays white at alpha 0x0d over the plain colour. Pressing adds black at alpha 0x26 on
    // top of that, so with both the black goes over the white.
    const auto expectedHover = plain.overlaidWith (juce::Colours::white.withAlpha ((juce::uint8) 0x0d));
    const auto expectedBoth = expectedHover.overlaidWith (juce::Colours::black.withAlpha ((juce::uint8) 0x26));
    EXPECT_NEAR (hover.getGreen(), expectedHover.getGreen(), 1);
    EXPECT_NEAR (both.getGreen(), expectedBoth.getGreen(), 1);
    EXPECT_GT (hover.getGreen(), plain.getGreen());
    EXPECT_LT (pressed.getGreen(), plain.getGreen());
}

TEST (ButtonText, HeightFollowsTheButtonWithinItsLimits)
{
    // The cases fit 0.46 times the button height, clamped to 9.5 to 12.5. A height of 24 gives
    // 11.04 and 26 gives 11.96. A height of 20 would give 9.2 and rises to 9.5, and 29 would give
    // 13.34 and falls to 12.5.
    const std::pair<int, float> cases[] = { { 10, 9.5f }, { 20, 9.5f }, { 24, 11.04f }, { 26, 11.96f }, { 29, 12.5f }, { 60, 12.5f } };
    for (const auto& [buttonHeight, fontHeight] : cases)
        EXPECT_FLOAT_EQ (VantorPanelLook::buttonFontHeight (buttonHeight), fontHeight) << buttonHeight;
}

TEST (ComboBoxLook, FontAndTextBoundsFollowTheBoxHeight)
{
    VantorPanelLook look;
    // Font heights are pinned per box height, with 29 and 40 both giving 14. The bold check
    // ensures none of them is bold.
    const std::tuple<int, int, float> cases[] = { { 87, 16, 10.0f }, { 76, 25, 12.5f }, { 205, 29, 14.0f }, { 120, 40, 14.0f } };
    for (const auto& [width, height, fontHeight] : cases)
    {
        juce::ComboBox box;
        box.setBounds (0, 0, width, height);
        juce::Label label;
        look.positionComboBoxText (box, label);
        EXPECT_FLOAT_EQ (look.getComboBoxFont (box).getHeight(), fontHeight) << height;
        EXPECT_FALSE (look.getComboBoxFont (box).isBold());
        // The text starts 6 in and 1 down and stops height + 2 short of the right edge. A box of
        // 87 by 16 gives (6, 1, 63, 14).
        EXPECT_EQ (label.getBounds(), juce::Rectangle<int> (6, 1, width - height - 8, height - 2)) << height;
    }
}

// ---------------------------------------------------------------------------

namespace
{
constexpr int knobArea = 200;
// The standard knob fills the whole 200 by 200 image, so its centre is the image centre.
const juce::Point<float> knobCentre (100.0f, 100.0f);

juce::Image drawKnob (VantorPanelLook& look, juce::Slider& slider, float sliderPos)
{
    auto image = blankImage (knobArea, knobArea);
    juce::Graphics g (image);
    look.drawRotarySlider (g, 0, 0, knobArea, knobArea, sliderPos, startAngle, endAngle, slider);
    return image;
}

// Maps a position from 0 to 1 linearly onto the sweep.
float angleAt (float p) { return startAngle + p * (endAngle - startAngle); }

// The pointer runs from 0.14 to 0.47 of the knob's diameter (0.8 of the area).
juce::Colour pointerPixel (const juce::Image& image, float angle)
{
    // The sample radius is 0.3 of the 160-pixel diameter, 48 pixels, between the pointer's ends at
    // 22.4 and 75.2 pixels.
    return pixelAt (image, onCircle (knobCentre, 0.3f * 0.8f * (float) knobArea, angle));
}

bool isPointerColour (juce::Colour c)
{
    // Near white on all three channels.
    return c.getRed() > 230 && c.getGreen() > 225 && c.getBlue() > 210;
}
} // namespace

TEST (StandardKnob, PointerFollowsTheValueAndStopsAtTheEnds)
{
    VantorPanelLook look;
    juce::Slider slider;
    // Each pair holds the position passed in and the position the pointer must show; -0.4 and 1.7
    // must clamp to the ends.
    const std::pair<float, float> cases[] = { { 0.0f, 0.0f }, { 0.25f, 0.25f }, { 0.5f, 0.5f }, { 1.0f, 1.0f }, { -0.4f, 0.0f }, { 1.7f, 1.0f } };

    for (const auto& [sliderPos, shownPos] : cases)
    {
        const auto image = drawKnob (look, slider, sliderPos);
        EXPECT_TRUE (isPointerColour (pointerPixel (image, angleAt (shownPos)))) << sliderPos;
        // Half a radian further on must not be pointer colour, so the pointer must stay narrow.
        EXPECT_FALSE (isPointerColour (pointerPixel (image, angleAt (shownPos) + 0.5f))) << sliderPos;
    }
}

TEST (StandardKnob, ValueArcStartsJustAboveTheThreshold)
{
    VantorPanelLook look;
    juce::Slider slider;
    // The arc is sampled 92 pixels from the centre, at its start angle.
    const auto arcStart = onCircle (knobCentre, 0.46f * (float) knobArea, startAngle);

    // The arc stays unlit at 0.002 and lights from 0.0021.
    const std::pair<float, bool> cases[] = { { 0.0f, false }, { 0.002f, false }, { 0.0021f, true }, { 0.5f, true } };
    for (const auto& [sliderPos, lit] : cases)
    {
        const auto c = pixelAt (drawKnob (look, slider, sliderPos), arcStart);
        EXPECT_EQ (c.getRed() > 200, lit) << sliderPos;
    }
}

TEST (StandardKnob, DisabledKnobDimsOnlyItsValueArc)
{
    VantorPanelLook look;
    juce::Component parent;
    juce::Slider slider;
    // Disabling the parent disables the slider as well, because juce's isEnabled also looks at
    // parents.
    parent.addChildComponent (slider);

    const auto enabled = drawKnob (look, slider, 1.0f);
    parent.setEnabled (false);
    const auto disabled = drawKnob (look, slider, 1.0f);

    const auto arcMiddle = onCircle (knobCentre, 0.46f * (float) knobArea, angleAt (0.5f));
    // At half travel the arc must be exactly the accent when enabled. When disabled, it must be
    // the accent at alpha 0x66 over 0xff0a0b0d, within 2.
    const auto dimmed = juce::Colour (0xff0a0b0d).overlaidWith (Palette::accent.withAlpha ((juce::uint8) 0x66));
    EXPECT_EQ (pixelAt (enabled, arcMiddle), Palette::accent);
    EXPECT_NEAR (pixelAt (disabled, arcMiddle).getRed(), dimmed.getRed(), 2);
    EXPECT_NEAR (pixelAt (disabled, arcMiddle).getGreen(), dimmed.getGreen(), 2);

    // The centre and the pointer must be identical in both states.
    EXPECT_EQ (pixelAt (enabled, knobCentre), pixelAt (disabled, knobCentre));
    EXPECT_EQ (pointerPixel (enabled, angleAt (1.0f)), pointerPixel (disabled, angleAt (1.0f)));
}

// ---------------------------------------------------------------------------

namespace
{
constexpr float hushelSize = 180.0f;

juce::Image drawHushel (VantorPanelLook& look, juce::Slider& slider, float sliderPos)
{
    auto image = blankImage (knobArea, knobArea);
    juce::Graphics g (image);
    // Drawn at (10, 10) with size 180, so its centre still lands at (100, 100), since 10 + 90 =
    // 100.
    look.drawRotarySlider (g, 10, 10, (int) hushelSize, (int) hushelSize, sliderPos, startAngle, endAngle, slider);
    return image;
}

float tickBrightness (const juce::Image& image, float angle)
{
    // The tick circle has a radius of 0.475 times 180, which is 85.5 pixels.
    return pixelAt (image, onCircle (knobCentre, 0.475f * hushelSize, angle)).getBrightness();
}

// True when exactly `count` evenly spaced ticks sit on the tick circle: each
// tick is lit, and the point halfway to the next tick is dark.
void expectTicks (const juce::Image& image, int count)
{
    // count must be at least 2. With 11 ticks, each step is a tenth of the sweep.
    const float step = (endAngle - startAngle) / (float) (count - 1);
    for (int i = 0; i < count; ++i)
        EXPECT_GT (tickBrightness (image, startAngle + (float) i * step), 0.3f) << "tick " << i << " of " << count;
    for (int i = 0; i + 1 < count; ++i)
        EXPECT_LT (tickBrightness (image, startAngle + ((float) i + 0.5f) * step), 0.1f) << "gap " << i << " of " << count;
}
} // namespace

TEST (HushelKnob, PropertyChoosesTheKindOfKnob)
{
    VantorPanelLook look;
    juce::Slider standard, hushel;
    // The "hu" property alone switches the drawing to the Hushel kind.
    hushel.getProperties().set ("hu", 1);

    const auto standardImage = drawHushel (look, standard, 0.0f);
    const auto hushelImage = drawHushel (look, hushel, 0.0f);
    // At a tenth of the sweep, where the Hushel knob has its second tick, the standard knob must
    // be dark.
    EXPECT_LT (tickBrightness (standardImage, startAngle + 0.1f * (endAngle - startAngle)), 0.1f);
    expectTicks (hushelImage, 11);
}

TEST (HushelKnob, SteppedKnobShowsOneTickPerStep)
{
    VantorPanelLook look;
    // There is one tick per step of the range: 0 to 4 in steps of 1 gives 5 ticks, and 1 to 2
    // gives 2. The empty range 2 to 2 still gives 2.
    const std::tuple<double, double, int> cases[] = { { 0.0, 4.0, 5 }, { 0.0, 6.0, 7 }, { 1.0, 2.0, 2 }, { 2.0, 2.0, 2 } };
    for (const auto& [minimum, maximum, ticks] : cases)
    {
        juce::Slider slider;
        slider.setRange (minimum, maximum, 1.0);
        slider.getProperties().set ("hu", 2);
        expectTicks (drawHushel (look, slider, 0.0f), ticks);
    }
}

TEST (HushelKnob, NotchTurnsWithTheValue)
{
    VantorPanelLook look;
    juce::Slider slider;
    slider.getProperties().set ("hu", 1);
    // About 48.7 pixels from the centre: 0.66 of 0.41 of 180.
    const float notchRadius = 0.66f * 0.41f * hushelSize;

    for (float p : { 0.0f, 0.5f, 1.0f })
    {
        const auto image = drawHushel (look, slider, p);
        EXPECT_GT (pixelAt (image, onCircle (knobCentre, notchRadius, angleAt (p))).getBrightness(), 0.9f) << p;
        // 0.6 radians past the value, the notch must be gone.
        EXPECT_LT (pixelAt (image, onCircle (knobCentre, notchRadius, angleAt (p) + 0.6f)).getBrightness(), 0.8f) << p;
    }
}

TEST (HushelKnob, DisabledKnobLooksTheSame)
{
    VantorPanelLook look;
    juce::Slider slider;
    slider.getProperties().set ("hu", 1);
    const auto enabled = drawHushel (look, slider, 0.3f);
    // Here the slider itself is disabled, unlike in the standard knob test.
    slider.setEnabled (false);
    const auto disabled = drawHushel (look, slider, 0.3f);

    // Samples a grid every 7 pixels; a Hushel knob must not dim when disabled.
    for (int y = 0; y < knobArea; y += 7)
        for (int x = 0; x < knobArea; x += 7)
            ASSERT_EQ (enabled.getPixelAt (x, y), disabled.getPixelAt (x, y)) << x << ", " << y;
}

// ---------------------------------------------------------------------------

TEST (ScaledImageCache, KeepsOneImagePerLayerAndWidth)
{
    VantorPanelLook look;
    // The source's proportions give 59 rows at a width of 60.
    const auto& base = look.getScaledImage (look.hushelBaseImage, 0, 60);
    EXPECT_EQ (base.getBounds(), juce::Rectangle<int> (60, 59));
    look.getScaledImage (look.hushelRingImage, 1, 60);
    look.getScaledImage (look.hushelBaseImage, 0, 60);
    // The repeated request for layer 0 at width 60 adds nothing.
    EXPECT_EQ (look.scaledImages.size(), 2u);
    EXPECT_EQ (look.scaledImages.count (60), 1u);
    // The entries fit a key of layer times 100000 plus width: layer 0 at width 60 is key 60, and
    // layer 1 at width 60 is key 100060.
    EXPECT_EQ (look.scaledImages.count (100060), 1u);
}

TEST (ScaledImageCache, EmptiesItselfWhenFullAndAskedForSomethingNew)
{
    VantorPanelLook look;
    for (int width = 1; width <= 49; ++width)
        look.getScaledImage (look.hushelBaseImage, 0, width);
    // Widths 1 to 49 fill 49 distinct entries.
    ASSERT_EQ (look.scaledImages.size(), 49u);

    look.getScaledImage (look.hushelBaseImage, 0, 20);
    // Asking for an entry that already exists does not clear the cache.
    EXPECT_EQ (look.scaledImages.size(), 49u);

    const auto& fresh = look.getScaledImage (look.hushelBaseImage, 0, 50);
    // A new key requested while 49 entries are held empties the cache before storing, leaving only
    // the new entry.
    EXPECT_EQ (look.scaledImages.size(), 1u);
    EXPECT_EQ (fresh.getWidth(), 50);
}

TEST (ScaledImageCache, NullSourceGivesANullEntry)
{
    VantorPanelLook look;
    EXPECT_TRUE (look.getScaledImage (juce::Image(), 0, 40).isNull());
}
