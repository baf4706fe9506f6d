// The knob images as shading functions of a point in polar terms, one per image.

#include "KnobArt.h"

#include "PixelShader.h"

namespace
{
constexpr float pi = juce::MathConstants<float>::pi;

// Polar position of an image point: radius relative to the knob's radius
// (separately per axis, for images that are not square) and the angle
// clockwise from twelve o'clock.
struct Polar
{
    float radius;
    float angle;
};

// Normalising each axis by its own radius maps an elliptical knob onto the unit circle, so radius
// 1 is the edge. atan2 (u, −v) gives 0 straight up, π/2 to the right and ±π straight down.
Polar polar (float x, float y, float cx, float cy, float rx, float ry)
{
    const float u = (x - cx) / rx, v = (y - cy) / ry;
    return { std::sqrt (u * u + v * v), std::atan2 (u, -v) };
}

// Red is lowered and blue raised by `coolness` for a slight tint. For example, brightness 0.5 with
// 0.03 gives red 0.485, green 0.5 and blue 0.515.
juce::Colour steel (float brightness, float coolness = 0.03f)
{
    const float v = juce::jlimit (0.0f, 1.0f, brightness);
    return juce::Colour::fromFloatRGBA (v * (1.0f - coolness), v, juce::jmin (1.0f, v * (1.0f + coolness)), 1.0f);
}

// Light falls from the upper left; 1 facing it, -1 facing away.
float facing (float angle) { return std::cos (angle + 0.8f); }

// Linear ramp: 0 at `from`, 1 at `to`, clamped. Passing from > to reverses it, so band (r, 1.0,
// 0.98) is 1 inside 0.98 and falls to 0 at the edge.
float band (float value, float from, float to) { return juce::jlimit (0.0f, 1.0f, (value - from) / (to - from)); }

// Fine concentric turning marks: smoothed noise over the radius.
class Turning
{
public:
    // Holds steps + 1 values of one-pole smoothed noise, each mixing 60% of the previous value
    // with 40% of a new one. The seed fixes the pattern.
    Turning (int seed, int steps) : tone ((size_t) steps + 1)
    {
        juce::Random random (seed);
        float smooth = 0.0f;
        for (auto& t : tone)
        {
            smooth = 0.6f * smooth + 0.4f * (random.nextFloat() * 2.0f - 1.0f);
            t = smooth;
        }
    }

    float at (float radius) const
    {
        // Maps radius 0..1 to the nearest index and clamps, so radii beyond 1 reuse the last
        // entry.
        return tone[(size_t) juce::jlimit (0, (int) tone.size() - 1, juce::roundToInt (radius * (float) (tone.size() - 1)))];
    }

private:
    std::vector<float> tone;
};

// Bands by radius: clear outside, a dark rim between 0.955 and 1, a fluted ring from 0.70 to
// 0.955, and a flat centre. The rim peaks at 0.15 at r = 0.975 and falls to 0.05 at the rim's
// edges.
juce::Colour bodyShade (Polar p)
{
    if (p.radius > 1.0f)
        return juce::Colours::transparentBlack;
    if (p.radius > 0.955f)
        return steel (0.05f + 0.1f * (1.0f - std::abs (p.radius - 0.975f) / 0.025f));

    if (p.radius > 0.70f)
    {
        // cos (36 × angle) gives 36 ridges around the ring. The shade depends on angle only
        // through the flutes, because this image is rotated with the value.
        const float flute = std::cos (36.0f * p.angle);
        const float edge = band (p.radius, 0.93f, 0.955f);
        return steel (0.40f + 0.10f * flute - 0.20f * edge - 0.08f * band (p.radius, 0.70f, 0.76f), 0.06f);
    }

    return steel (p.radius > 0.67f ? 0.12f : 0.22f, 0.06f);
}

juce::Colour capShade (Polar p, const Turning& turning)
{
    if (p.radius > 1.0f)
        return juce::Colours::transparentBlack;
    if (p.radius > 0.975f)
        return steel (0.22f);
    if (p.radius > 0.9f)
        return steel (0.62f + 0.34f * facing (p.angle));

    // The doubled angle puts two highlights on opposite sides; inside r 0.08 a small dimple
    // darkens the centre.
    const float sheen = 0.12f * std::cos (2.0f * (p.angle - 0.55f));
    const float dimple = p.radius < 0.08f ? -0.06f : 0.0f;
    return steel (0.86f + sheen + 0.05f * turning.at (p.radius) + dimple - 0.06f * band (p.radius, 0.8f, 0.9f));
}

juce::Colour baseShade (Polar p, const Turning& turning)
{
    if (p.radius > 1.0f)
        return juce::Colours::transparentBlack;
    if (p.radius > 0.965f)
        return steel (0.12f + 0.16f * facing (p.angle) * band (p.radius, 1.0f, 0.98f));

    if (p.radius > 0.775f)
    {
        // Crown rises from 0 at both ends of the band to 1 in its middle. Raising the lit side to
        // the 6th power narrows the glint; raising the far side to the 10th narrows the bounce
        // light even more.
        const float crown = std::sin (pi * band (p.radius, 0.775f, 0.965f));
        const float glint = std::pow (juce::jmax (0.0f, facing (p.angle)), 6.0f);
        const float bounce = std::pow (juce::jmax (0.0f, -facing (p.angle)), 10.0f);
        return steel (0.14f + 0.10f * crown + 0.55f * glint * crown + 0.22f * bounce * crown, 0.05f);
    }

    if (p.radius > 0.55f)
        return steel (0.07f);
    if (p.radius > 0.525f)
        return steel (0.42f - 0.2f * facing (p.angle));

    const float sheen = 0.06f * std::cos (2.0f * (p.angle - 0.5f));
    return steel (0.80f - 0.08f * p.radius + sheen + 0.03f * turning.at (p.radius), 0.02f);
}

juce::Colour ringShade (Polar p, float x, float y)
{
    constexpr int teeth = 72;
    // Tooth is a triangle wave over each of the 72 teeth: 0 mid-tooth and 1 at the boundaries. The
    // +100 keeps fmod's argument positive, since angle × 72 / 2π is never below −36. The outer
    // edge therefore dips from 0.775 to 0.761, giving a serrated rim.
    const float tooth = std::abs (std::fmod (p.angle / (2.0f * pi) * (float) teeth + 100.0f, 1.0f) - 0.5f) * 2.0f;
    const float outer = 0.775f - 0.014f * tooth;
    if (p.radius > outer || p.radius < 0.555f)
        return juce::Colours::transparentBlack;

    // The notch is tested in pixel terms: a 13-pixel-wide upright strip above the centre, limited
    // by radius. It is tested before the wider 19-pixel frame, so the frame only shows around it.
    const bool notch = y < KnobArt::hushelCentreY && std::abs (x - KnobArt::hushelCentreX) < 6.5f && p.radius > 0.585f && p.radius < 0.75f;
    if (notch)
        return juce::Colour::fromFloatRGBA (0.99f, 0.99f, 0.98f, 1.0f);
    if (y < KnobArt::hushelCentreY && std::abs (x - KnobArt::hushelCentreX) < 9.5f && p.radius > 0.57f && p.radius < 0.765f)
        return steel (0.25f);

    // 2π × teeth × angle / 2π reduces to 72 × angle, giving 72 knurl cycles per turn outside r
    // 0.70.
    const float knurl = p.radius > 0.70f ? 0.09f * std::cos (2.0f * pi * (float) teeth * p.angle / (2.0f * pi)) : 0.0f;
    const float innerBevel = band (p.radius, 0.555f, 0.58f);
    const float outerBevel = band (p.radius, outer, outer - 0.02f);
    return steel (0.50f + 0.26f * innerBevel * outerBevel + knurl - 0.04f * band (p.radius, 0.62f, 0.70f), 0.02f);
}
} // namespace

juce::Image KnobArt::knobBody()
{
    // The centre at 128, 126.5 with radii 125 and 123.5 leaves about a 3-pixel margin inside the
    // 256 x 253 image.
    return PixelShader::render (256, 253, [] (float x, float y) { return bodyShade (polar (x, y, 128.0f, 126.5f, 125.0f, 123.5f)); });
}

juce::Image KnobArt::knobCap()
{
    const Turning turning (7, 400);
    return PixelShader::render (256, 256, [&turning] (float x, float y) { return capShade (polar (x, y, 128.0f, 128.0f, 125.0f, 125.0f), turning); });
}

juce::Image KnobArt::hushelBase()
{
    const Turning turning (5, 500);
    return PixelShader::render (418, 408, [&turning] (float x, float y)
    {
        // The base and ring use the same centre and radius, so the two layers line up when
        // stacked.
        return baseShade (polar (x, y, hushelCentreX, hushelCentreY, hushelRadius, hushelRadius), turning);
    });
}

juce::Image KnobArt::hushelRing()
{
    return PixelShader::render (418, 408, [] (float x, float y)
    {
        return ringShade (polar (x, y, hushelCentreX, hushelCentreY, hushelRadius, hushelRadius), x, y);
    });
}
