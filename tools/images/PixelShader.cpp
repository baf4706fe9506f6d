// An image from a colour function, each pixel the alpha-weighted mean of its samples.

#include "PixelShader.h"

// Each pixel (x, y) covers the square from x to x + 1 and from y to y + 1 in the shade function's
// coordinates, and `shade` is called samplesPerAxis squared times per pixel.
juce::Image PixelShader::render (int width, int height, const Shade& shade, int samplesPerAxis)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Image::BitmapData data (image, juce::Image::BitmapData::writeOnly);
    const float step = 1.0f / (float) samplesPerAxis;
    const float count = (float) (samplesPerAxis * samplesPerAxis);

    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            float a = 0.0f, r = 0.0f, g = 0.0f, b = 0.0f;
            for (int sy = 0; sy < samplesPerAxis; ++sy)
                for (int sx = 0; sx < samplesPerAxis; ++sx)
                {
                    // Samples sit at the centres of a samplesPerAxis grid inside the pixel; with 3
                    // per axis, step is 1/3 and the offsets are 1/6, 1/2 and 5/6.
                    const auto c = shade ((float) x + ((float) sx + 0.5f) * step, (float) y + ((float) sy + 0.5f) * step);
                    const float alpha = c.getFloatAlpha();
                    a += alpha;
                    r += c.getFloatRed() * alpha;
                    g += c.getFloatGreen() * alpha;
                    b += c.getFloatBlue() * alpha;
                }

            // Pixels whose samples are all transparent stay as the cleared image left them.
            if (a <= 0.0f)
                continue;

            // Colour is the alpha-weighted mean, so transparent samples do not darken it; alpha is
            // the plain mean, e.g. 3 opaque red samples of 9 give red at alpha 1/3.
            data.setPixelColour (x, y, juce::Colour::fromFloatRGBA (r / a, g / a, b / a, a / count));
        }

    return image;
}
