// Painting of the panel: background, channel headers, VU meters, name plate,
// logo and the mix captions; the graph area is painted last
// (VantorPanelGraphs.cpp). Each part is drawn only where the clip region
// reaches it, so the timer's meter repaints draw the meters alone.
#include "editor/VantorPanel.h"

#include "editor/MeterBallistics.h"
#include "editor/Palette.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace
{
const char* const channelNames[6] { "LEFT", "RIGHT", "LEFT", "RIGHT", "MID", "SIDE" };
const char* const channelLetters[6] { "L", "R", "L", "R", "M", "S" };
const int scaleMarksDb[] { -20, -10, -7, -5, -3, -2, -1, 0, 1, 2, 3 };
// The mix knob's caption row, from the layout's design units.
const juce::Rectangle<float> mixCaptionBounds { 325.37909f, 411.6f, 75.57192f, 21.0f };

juce::Font boldFont (float height)
{
    return juce::Font (height, juce::Font::bold);
}

juce::String markText (int db)
{
    if (db == -20)
        return "-20";
    if (db == 3)
        return "+3";
    return juce::String (std::abs (db));
}

juce::String meterCaption (int meterMode)
{
    if (meterMode == 0)
        return "GAIN REDUCTION";
    return meterMode == 1 ? "OUTPUT  +4" : "OUTPUT  +10";
}

float angleOfDb (double db)
{
    return MeterBallistics::needleAngle (MeterBallistics::scalePosition (db));
}
} // namespace

void VantorPanel::paint (juce::Graphics& g)
{
    bufferChildrenAtWholePixelScales (g.getInternalContext().getPhysicalPixelScaleFactor());
    drawPictures (g);

    for (int i = 0; i < 2; ++i)
    {
        if (g.clipRegionIntersects (strips[i].headerBounds))
            drawChannelHeader (g, i);
        if (g.clipRegionIntersects (strips[i].meterBounds))
            drawMeter (g, strips[i], i);
    }

    drawMixCaptions (g);

    if (g.clipRegionIntersects (keyArea))
        drawGraphArea (g);
}

// At a whole-number pixel scale every control keeps a picture of itself that
// it redraws only when it changes, so a repaint of a larger part of the panel
// copies pixels instead of drawing every knob and button again. At other
// scales the controls sit at fractions of a pixel, where a kept picture
// would be copied with resampling and look soft; there they draw directly.
void VantorPanel::bufferChildrenAtWholePixelScales (float pixelScale)
{
    const bool wholePixels = std::abs (pixelScale - std::round (pixelScale)) < 1.0e-3f && pixelScale >= 1.0f;
    if (wholePixels == childrenBuffered)
        return;

    childrenBuffered = wholePixels;
    for (auto* child : getChildren())
        child->setBufferedToImage (wholePixels);
}

// The background picture stretched over the whole panel, and the name plate
// and the logo (which overlap nothing else drawn here) in their rectangles.
// Resampling them on every paint would cost more than everything else the
// timer draws, so they are composed once at the device's pixel size and
// drawn with a transform that is a plain copy of pixels; the copy is remade
// when the scale changes.
void VantorPanel::drawPictures (juce::Graphics& g)
{
    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const int width = std::max (1, juce::roundToInt ((float) getWidth() * scale));
    const int height = std::max (1, juce::roundToInt ((float) getHeight() * scale));

    if (scaledPictures.getWidth() != width || scaledPictures.getHeight() != height)
    {
        scaledPictures = juce::Image (juce::Image::RGB, width, height, false);
        juce::Graphics copy (scaledPictures);
        copy.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        copy.addTransform (juce::AffineTransform::scale ((float) width / (float) getWidth(),
                                                         (float) height / (float) getHeight()));
        if (backgroundImage.isValid())
            copy.drawImage (backgroundImage, getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit);
        else
            copy.fillAll (Palette::panelFill);
        if (plateImage.isValid())
            copy.drawImage (plateImage, plateBounds.toFloat(), juce::RectanglePlacement::centred);
        if (logoImage.isValid())
            copy.drawImage (logoImage, logoBounds.toFloat(), juce::RectanglePlacement::centred);
    }

    g.drawImageTransformed (scaledPictures, juce::AffineTransform::scale ((float) getWidth() / (float) width,
                                                                          (float) getHeight() / (float) height));
}

void VantorPanel::drawChannelHeader (juce::Graphics& g, int channel)
{
    const bool linkedRight = channel == 1 && stereoMode == 0;
    g.setColour (linkedRight ? Palette::dimText : Palette::lightText);
    g.setFont (boldFont (12.0f));

    juce::String text (channelNames[2 * stereoMode + channel]);
    if (stereoMode == 0)
        text << (channel == 0 ? "  -  KNOBS FOR BOTH CHANNELS" : "  -  LINKED TO LEFT");

    g.drawText (text, strips[channel].headerBounds.toFloat(), juce::Justification::centredLeft, true);
}

void VantorPanel::drawMeter (juce::Graphics& g, const ChannelStrip& strip, int channel)
{
    const auto bounds = strip.meterBounds.toFloat();
    const float x = bounds.getX(), y = bounds.getY(), w = bounds.getWidth(), h = bounds.getHeight();

    // The meter has no face of its own: the background picture shows through.
    juce::Graphics::ScopedSaveState savedState (g);
    g.reduceClipRegion (strip.meterBounds);

    const float cx = x + 0.5f * w;
    const float cy = y + h + 0.32f * h;
    const float r = 1.02f * h;
    const auto pointAt = [cx, cy] (float radius, float angle) {
        return juce::Point<float> (cx + radius * std::sin (angle), cy - radius * std::cos (angle));
    };

    juce::Path scaleArc;
    scaleArc.addCentredArc (cx, cy, r, r, 0.0f, angleOfDb (-20.0), angleOfDb (0.0), true);
    g.setColour (Palette::meterInk);
    g.strokePath (scaleArc, juce::PathStrokeType (1.6f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));

    juce::Path redZone;
    redZone.addCentredArc (cx, cy, r + 3.0f, r + 3.0f, 0.0f, angleOfDb (0.0), 0.86044735f, true);
    g.setColour (Palette::warningRed);
    g.strokePath (redZone, juce::PathStrokeType (5.0f));

    g.setFont (boldFont (10.5f));
    for (const int db : scaleMarksDb)
    {
        const float a = angleOfDb (db);
        g.setColour (db > 0 ? Palette::warningRed : Palette::meterInk);
        g.drawLine ({ pointAt (r, a), pointAt (r + 9.0f, a) }, 1.4f);
        const auto centre = pointAt (r + 19.0f, a);
        g.drawText (markText (db), juce::Rectangle<float> (28.0f, 12.0f).withCentre (centre),
                    juce::Justification::centred, true);
    }

    g.setColour (Palette::meterInk.withAlpha ((juce::uint8) 0xbf));
    g.setFont (boldFont (11.0f));
    g.drawText (meterCaption (meterMode), juce::Rectangle<float> (x, y + h - 37.0f, w, 14.0f),
                juce::Justification::centred, true);
    g.setFont (boldFont (16.0f));
    g.drawText ("VU", juce::Rectangle<float> (x + 0.5f * w - 30.0f, y + h - 57.0f, 60.0f, 18.0f),
                juce::Justification::centred, true);
    g.setFont (boldFont (13.0f));
    g.drawText (channelLetters[2 * stereoMode + channel], juce::Rectangle<float> (x + 6.0f, y + 4.0f, 24.0f, 16.0f),
                juce::Justification::centredLeft, true);

    const double p = juce::jlimit (MeterBallistics::lowerStop, MeterBallistics::upperStop, strip.needlePosition);
    const float a = MeterBallistics::needleAngle (p);
    g.setColour (Palette::meterInk);
    g.drawLine ({ pointAt (0.42f * r, a), pointAt (r + 6.0f, a) }, 1.8f);
}

void VantorPanel::drawMixCaptions (juce::Graphics& g)
{
    const auto area = mixCaptionBounds.getSmallestIntegerContainer();
    if (! g.clipRegionIntersects (area))
        return;

    g.setColour (Palette::dimText);
    g.setFont (boldFont (11.0f));
    g.drawText ("DRY", area, juce::Justification::centredLeft, true);
    g.drawText ("WET", area, juce::Justification::centredRight, true);
}
