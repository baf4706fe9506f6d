// The graph area at the top of the key panel: the key sections' titles, the
// gain-reduction history, or the key spectrum with the key filter's response
// curve, and the external-key warning over either view.
#include "editor/VantorPanel.h"

#include "editor/GraphScale.h"
#include "editor/Palette.h"

#include "processor/VantorProcessor.h"

namespace
{
// The alpha bytes are out of 255, so 0xcc (204) is 80 per cent opaque and 0x59 (89) about 35 per
// cent.
const juce::Colour titleText = Palette::lightText.withAlpha ((juce::uint8) 0xcc);
const juce::Colour gridInk = Palette::dimText.withAlpha ((juce::uint8) 0x59);
const juce::Colour spectrumInk = Palette::traceBlue.withAlpha ((juce::uint8) 0xe6);
const juce::Colour historyFill = Palette::accent.withAlpha ((juce::uint8) 0x47);
const juce::Colour warningFill = Palette::graphBackground.withAlpha ((juce::uint8) 0xeb);
const juce::Colour warningOutline = Palette::warningRed.withAlpha ((juce::uint8) 0xcc);
// These are the frequencies of the spectrum's vertical grid lines. frequencyLabels names three of
// them.
const double gridHz[] { 50.0, 100.0, 200.0, 500.0, 1000.0, 2000.0, 5000.0, 10000.0 };
const std::pair<double, const char*> frequencyLabels[] { { 100.0, "100" }, { 1000.0, "1k" }, { 10000.0, "10k" } };
// The history's horizontal grid lines, in dB of reduction below the 0 dB top edge.
const int historyGridDb[] { 5, 10, 15 };
// Reduction at or beyond this value sits on the bottom edge of the history.
constexpr float historyRangeDb = 20.0f;

juce::Font boldFont (float height)
{
    return juce::Font (height, juce::Font::bold);
}

juce::Font plainFont (float height)
{
    return juce::Font (height, juce::Font::plain);
}

float xOf (double hz, juce::Rectangle<float> rect)
{
    return rect.getX() + rect.getWidth() * GraphScale::frequencyFraction (hz);
}

// The history's dB axis runs downwards: 0 dB at the top, 20 dB at the bottom.
float historyY (float db, juce::Rectangle<float> rect)
{
    // For example, in a rect at y 0 and 100 px tall, 5 dB lands at 25 and 30 dB is clamped to the
    // bottom at 100.
    return rect.getY() + juce::jlimit (0.0f, 1.0f, db / historyRangeDb) * rect.getHeight();
}
} // namespace

void VantorPanel::drawGraphArea (juce::Graphics& g)
{
    // The section titles are drawn even when the graph area lies outside the clip region. Only the
    // graph itself is skipped.
    drawSectionTitles (g);

    if (! g.clipRegionIntersects (graphArea))
        return;

    const auto rect = graphArea.toFloat();
    g.setColour (Palette::graphBackground);
    g.fillRoundedRectangle (rect, 4.0f);

    // A graphView of 1 shows the history and any other value the spectrum with its curve. The
    // warning is drawn over either view.
    if (graphView == 1)
    {
        drawGainReductionHistory (g, rect);
    }
    else
    {
        drawSpectrum (g, rect);
        drawKeyCurve (g, rect);
    }
    drawExtKeyWarning (g, rect);
}

void VantorPanel::drawSectionTitles (juce::Graphics& g)
{
    g.setColour (titleText);
    g.setFont (boldFont (10.5f));
    for (const auto& section : keySections)
        if (g.clipRegionIntersects (section.titleBounds))
            g.drawText (section.title, section.titleBounds.toFloat(), juce::Justification::centred, true);
}

void VantorPanel::drawSpectrum (juce::Graphics& g, juce::Rectangle<float> rect)
{
    const float gx = rect.getX(), gy = rect.getY(), gw = rect.getWidth(), gh = rect.getHeight();

    g.setColour (gridInk);
    for (const double hz : gridHz)
        g.drawVerticalLine ((int) xOf (hz, rect), gy, gy + gh);
    // A middle line splits the graph's height in two, and drawKeyCurve uses the same line as its
    // level 0.
    g.drawHorizontalLine ((int) (gy + 0.5f * gh), gx, gx + gw);

    g.setFont (plainFont (9.5f));
    for (const auto& [hz, text] : frequencyLabels)
        g.drawText (text, juce::Rectangle<int> ((int) xOf (hz, rect) + 3, (int) (gy + gh) - 13, 30, 12),
                    juce::Justification::centredLeft, true);

    const double fs = GraphScale::displaySampleRate (feed.processorSampleRate());
    // spectrumPoints turns the dB bins into points in this rect, reusing spectrumLine's reserved
    // storage.
    GraphScale::spectrumPoints (spectrumDb.data(), fs, rect, spectrumLine);

    juce::Path line;
    // Reserving space up front avoids growing the path once per point.
    line.preallocateSpace ((int) spectrumLine.size() * 3 + 1);
    for (size_t i = 0; i < spectrumLine.size(); ++i)
    {
        if (i == 0)
            line.startNewSubPath (spectrumLine[i]);
        else
            line.lineTo (spectrumLine[i]);
    }
    g.setColour (spectrumInk);
    g.strokePath (line, juce::PathStrokeType (1.2f));
}

void VantorPanel::drawKeyCurve (juce::Graphics& g, juce::Rectangle<float> rect)
{
    const double fs = GraphScale::displaySampleRate (feed.processorSampleRate());
    // The curve is recomputed on every paint from the current key settings, so it follows the
    // knobs without its own listeners.
    keyCurve.update (KeyCurve::settingsFrom (processor), fs);

    const float middle = rect.getY() + 0.5f * rect.getHeight();
    const float halfHeight = 0.5f * rect.getHeight();
    juce::Path curve;
    for (int l = 0; l < KeyCurve::numPoints; ++l)
    {
        // A level of 1 reaches the top edge, 0 the middle line and -1 the bottom edge. Levels
        // outside that range are not clamped here.
        const juce::Point<float> point (xOf (KeyCurve::pointFrequency (l), rect),
                                        middle - keyCurve.levels()[(size_t) l] * halfHeight);
        if (l == 0)
            curve.startNewSubPath (point);
        else
            curve.lineTo (point);
    }
    g.setColour (Palette::accent);
    g.strokePath (curve, juce::PathStrokeType (2.0f));
}

void VantorPanel::drawGainReductionHistory (juce::Graphics& g, juce::Rectangle<float> rect)
{
    const float gx = rect.getX(), gy = rect.getY(), gw = rect.getWidth(), gh = rect.getHeight();
    // The window is the number of entries the history shows, derived from the engine's sample rate
    // and its history interval.
    const int window = HistoryRing::windowSize (feed.engineSampleRate(), feed.historyInterval());

    g.setColour (gridInk);
    for (const int db : historyGridDb)
        g.drawHorizontalLine ((int) historyY ((float) db, rect), gx, gx + gw);
    // Nine lines split the width into tenths, counted from the right edge. Each tenth is one
    // second of the 10 s that the labels name.
    for (int i = 1; i <= 9; ++i)
        g.drawVerticalLine ((int) (gx + gw - (float) i * gw / 10.0f), gy, gy + gh);

    // At least two entries are needed to form a line. With fewer, only the grid and labels appear.
    const auto shown = std::min<std::uint32_t> ((std::uint32_t) window, grHistoryReceived);
    if (shown >= 2)
    {
        // One column is made per pixel of width, with a minimum of 2. For example, 600 px gives
        // 600 columns.
        const int columnCount = std::max (2, (int) gw);
        HistoryRing::reduceToColumns (grHistory.data(), grHistoryReceived, window, columnCount, historyColumns);

        juce::Path fill, line0, line1;
        bool first = true;
        for (const auto& column : historyColumns)
        {
            const float x = gx + (float) column.index * gw / (float) columnCount;
            const float y0 = historyY (column.channel1Db, rect);
            const float y1 = historyY (column.channel2Db, rect);
            if (first)
            {
                // The fill starts on the top edge, follows channel 1's line, and closes back along
                // the top at the right edge, shading the area between 0 dB and the reduction.
                fill.startNewSubPath (x, gy);
                line0.startNewSubPath (x, y0);
                line1.startNewSubPath (x, y1);
                first = false;
            }
            else
            {
                line0.lineTo (x, y0);
                line1.lineTo (x, y1);
            }
            fill.lineTo (x, y0);
        }
        fill.lineTo (gx + gw, gy);
        fill.closeSubPath();

        g.setColour (historyFill);
        g.fillPath (fill);
        g.setColour (Palette::accent);
        g.strokePath (line0, juce::PathStrokeType (1.6f));
        // The second channel has its own trace only in DUAL L/R and MID/SIDE. In Stereo the
        // channels share one reduction.
        if (stereoMode != 0)
        {
            g.setColour (Palette::traceBlue);
            g.strokePath (line1, juce::PathStrokeType (1.4f));
        }
    }

    drawHistoryLabels (g, rect);
}

void VantorPanel::drawHistoryLabels (juce::Graphics& g, juce::Rectangle<float> rect)
{
    const float gx = rect.getX(), gy = rect.getY(), gw = rect.getWidth(), gh = rect.getHeight();
    const int bottom = (int) (gy + gh);

    g.setColour (Palette::dimText);
    g.setFont (plainFont (9.5f));
    for (const int db : historyGridDb)
        g.drawText (juce::String (db) + " dB", juce::Rectangle<int> ((int) gx + 4, (int) historyY ((float) db, rect) + 1, 40, 11),
                    juce::Justification::centredLeft, true);
    g.drawText ("-10 s", juce::Rectangle<int> ((int) gx + 4, bottom - 13, 40, 12), juce::Justification::centredLeft, true);
    g.drawText ("-5 s", juce::Rectangle<int> ((int) (gx + 0.5f * gw) + 3, bottom - 13, 40, 12),
                juce::Justification::centredLeft, true);

    g.setColour (titleText);
    g.setFont (boldFont (10.5f));
    g.drawText ("GAIN REDUCTION  -  LAST 10 SECONDS",
                juce::Rectangle<float> (gx + 8.0f, gy + 3.0f, std::max (gw - 16.0f, 0.0f), std::max (gh - 6.0f, 0.0f)),
                juce::Justification::bottomRight, true);

    // A legend appears only for the two-trace modes: L and R for DUAL L/R, M and S for MID/SIDE.
    if (stereoMode == 0)
        return;

    const int right = (int) (gx + gw);
    g.setColour (Palette::accent);
    g.drawText (stereoMode == 1 ? "L" : "M", juce::Rectangle<int> (right - 262, bottom - 15, 14, 12),
                juce::Justification::centred, true);
    g.setColour (Palette::traceBlue);
    g.drawText (stereoMode == 1 ? "R" : "S", juce::Rectangle<int> (right - 248, bottom - 15, 14, 12),
                juce::Justification::centred, true);
}

void VantorPanel::drawExtKeyWarning (juce::Graphics& g, juce::Rectangle<float> rect)
{
    if (! extKeyWarning)
        return;

    // The box is 420 x 44, centred horizontally and 8 px below the graph's top.
    const juce::Rectangle<float> box (rect.getX() + 0.5f * rect.getWidth() - 210.0f, rect.getY() + 8.0f, 420.0f, 44.0f);
    g.setColour (warningFill);
    g.fillRoundedRectangle (box, 5.0f);
    g.setColour (warningOutline);
    g.drawRoundedRectangle (box, 5.0f, 1.2f);

    g.setColour (Palette::warningRed);
    g.setFont (boldFont (14.0f));
    // The headline distinguishes a missing sidechain input from a sidechain that is present but
    // silent.
    g.drawText (noSidechainInput ? "EXT KEY: NO SIDECHAIN INPUT" : "EXT KEY: NO SIGNAL ON THE SIDECHAIN",
                box.withHeight (24.0f).translated (0.0f, 2.0f), juce::Justification::centred, true);

    g.setColour (titleText);
    g.setFont (boldFont (11.0f));
    g.drawText ("route a track to the sidechain in the host, or turn EXT KEY off",
                box.withHeight (14.0f).translated (0.0f, 25.0f), juce::Justification::centred, true);
}
