// The seven pictures compiled into the plug-in: their PNG headers, that they
// decode, and the geometry the Hushel knob relies on.
#include "BinaryData.h"
#include "editor/VantorPanelLook.h"

#include <gtest/gtest.h>

namespace
{
// Fields of a PNG IHDR chunk; all zero when the header could not be read.
struct PngHeader
{
    juce::uint32 width = 0, height = 0;
    int bitDepth = 0, colourType = 0, interlace = 0;
};

juce::uint32 bigEndian (const juce::uint8* p)
{
    // PNG stores its integers big-endian, most significant byte first.
    return (juce::uint32) p[0] << 24 | (juce::uint32) p[1] << 16 | (juce::uint32) p[2] << 8 | p[3];
}

PngHeader readHeader (const char* data, int size)
{
    const auto* bytes = reinterpret_cast<const juce::uint8*> (data);
    // In a PNG the 8-byte signature and 4-byte chunk length put "IHDR" at offset 12, width at 16,
    // height at 20, bit depth at 24, colour type at 25 and interlace at 28, so fewer than 29 bytes
    // cannot hold it.
    if (size < 29 || std::memcmp (bytes + 12, "IHDR", 4) != 0)
        return {};

    return { bigEndian (bytes + 16), bigEndian (bytes + 20), bytes[24], bytes[25], bytes[28] };
}

// Resource name, original file name, expected size and PNG colour type (6 is RGBA, 2 is RGB
// without alpha).
struct ImageCase
{
    const char* resource;
    const char* fileName;
    juce::uint32 width, height;
    int colourType;
};

const ImageCase imageCases[] = {
    { "knob_png", "knob.png", 256, 253, 6 },
    { "cap_png", "cap.png", 256, 256, 6 },
    { "plate_png", "plate.png", 300, 271, 6 },
    { "morvane_logo_png", "morvane_logo.png", 760, 256, 6 },
    { "bg_hushel_png", "bg_hushel.png", 2000, 1779, 2 },
    { "hu_knob_base_png", "hu_knob_base.png", 418, 408, 6 },
    { "hu_knob_ring_png", "hu_knob_ring.png", 418, 408, 6 },
};

class EmbeddedImage : public testing::TestWithParam<ImageCase> {};

// Rounds the float coordinates to the nearest pixel.
juce::Colour pixelAt (const juce::Image& image, float x, float y)
{
    return image.getPixelAt (juce::roundToInt (x), juce::roundToInt (y));
}
} // namespace

TEST_P (EmbeddedImage, IsAnEightBitNonInterlacedPngOfTheRightSizeAndType)
{
    const auto& expected = GetParam();
    int size = 0;
    const char* data = BinaryData::getNamedResource (expected.resource, size);
    ASSERT_NE (data, nullptr);
    EXPECT_STREQ (BinaryData::getNamedResourceOriginalFilename (expected.resource), expected.fileName);

    const auto header = readHeader (data, size);
    EXPECT_EQ (header.width, expected.width);
    EXPECT_EQ (header.height, expected.height);
    EXPECT_EQ (header.bitDepth, 8);
    EXPECT_EQ (header.colourType, expected.colourType);
    EXPECT_EQ (header.interlace, 0);

    // Decoding through the image cache must agree with the size the header gives.
    const auto image = juce::ImageCache::getFromMemory (data, size);
    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (image.getWidth(), (int) expected.width);
    EXPECT_EQ (image.getHeight(), (int) expected.height);
}

// Each instance is named after its resource so a failure names the image.
INSTANTIATE_TEST_SUITE_P (AllSeven, EmbeddedImage, testing::ValuesIn (imageCases),
                          [] (const testing::TestParamInfo<ImageCase>& info) { return std::string (info.param.resource); });

TEST (EmbeddedImages, TheLookLoadsItsFourImages)
{
    VantorPanelLook look;
    EXPECT_EQ (look.knobImage.getBounds(), juce::Rectangle<int> (256, 253));
    EXPECT_EQ (look.capImage.getBounds(), juce::Rectangle<int> (256, 256));
    EXPECT_EQ (look.hushelBaseImage.getBounds(), juce::Rectangle<int> (418, 408));
    EXPECT_EQ (look.hushelRingImage.getBounds(), juce::Rectangle<int> (418, 408));
    // scaledImages starts empty.
    EXPECT_TRUE (look.scaledImages.empty());
}

TEST (EmbeddedImages, HushelRingIsTransparentExceptTheRingAndHasItsNotchAtTwelveOClock)
{
    VantorPanelLook look;
    const auto& ring = look.hushelRingImage;
    // Rotation centre and reference radius in image pixels; the base test uses the same three
    // values.
    constexpr float cx = 208.75f, cy = 203.5f, radius = 195.0f;

    EXPECT_EQ (pixelAt (ring, cx, cy).getAlpha(), 0) << "centre";
    EXPECT_EQ (pixelAt (ring, 2, 2).getAlpha(), 0) << "corner";

    // A point 0.66 radius above the centre: the notch at twelve o'clock must be opaque and near
    // white.
    const auto notch = pixelAt (ring, cx, cy - 0.66f * radius);
    EXPECT_EQ (notch.getAlpha(), 255);
    EXPECT_GT (notch.getBrightness(), 0.95f);

    // Angles in radians clockwise from twelve o'clock (x uses sin, y minus cos); points on the
    // same circle away from the notch are opaque but darker.
    for (float angle : { 0.5f, 1.6f, 3.14f, 4.7f })
    {
        const auto c = pixelAt (ring, cx + 0.66f * radius * std::sin (angle), cy - 0.66f * radius * std::cos (angle));
        EXPECT_EQ (c.getAlpha(), 255) << angle;
        EXPECT_LT (c.getBrightness(), 0.8f) << angle;
    }
}

TEST (EmbeddedImages, HushelBaseFillsTheReferenceCircleAroundTheRotationCentre)
{
    VantorPanelLook look;
    const auto& base = look.hushelBaseImage;
    constexpr float cx = 208.75f, cy = 203.5f, radius = 195.0f;

    for (float angle : { 0.0f, 1.57f, 3.14f, 4.71f })
    {
        const float s = std::sin (angle), c = std::cos (angle);
        // Three pixels inside the reference circle must be opaque and four pixels outside
        // transparent, at top, right, bottom and left.
        EXPECT_EQ (pixelAt (base, cx + (radius - 3.0f) * s, cy - (radius - 3.0f) * c).getAlpha(), 255) << angle;
        EXPECT_EQ (pixelAt (base, cx + (radius + 4.0f) * s, cy - (radius + 4.0f) * c).getAlpha(), 0) << angle;
    }

    EXPECT_GT (pixelAt (base, cx, cy).getBrightness(), 0.6f) << "light centre disc";
}
