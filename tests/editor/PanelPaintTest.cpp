// Pixel probes of the painted panel: the needles stay inside their meters,
// the warning box comes and goes, and audio leaves a trace in the graph.
#include "editor/GraphScale.h"
#include "editor/MeterBallistics.h"
#include "tests/editor/SteppedPanelTest.h"

#include <cmath>
#include <functional>

namespace
{
using editortest::setReal;

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 480;

class PanelPaintTest : public editortest::SteppedPanelTest
{
protected:
    void preparePanel() override { processor.prepareToPlay (sampleRate, blockSize); }

    juce::Image render() { return panel->createComponentSnapshot (panel->getLocalBounds(), true, 1.0f); }

    // Plays a loud 220 Hz tone for the given time, ticking the timer every
    // 16 ms of audio, as a host and the message thread would.
    void playTone (double seconds)
    {
        juce::AudioBuffer<float> buffer (processor.getTotalNumInputChannels(), blockSize);
        juce::MidiBuffer midi;
        const int blocks = (int) std::lround (seconds * sampleRate / blockSize);
        double nextTick = now + 0.016;
        for (int b = 0; b < blocks; ++b)
        {
            buffer.clear();
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < blockSize; ++i)
                    buffer.setSample (ch, i, 0.7f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 220.0
                                                                      * (samples + i) / sampleRate));
            processor.processBlock (buffer, midi);
            samples += blockSize;
            now += blockSize / sampleRate;
            for (; nextTick <= now; nextTick += 0.016)
                panel->timerCallback();
        }
    }

    static int countPixels (const juce::Image& image, juce::Rectangle<int> area,
                            const std::function<bool (juce::Colour)>& matches)
    {
        int count = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                count += matches (image.getPixelAt (x, y)) ? 1 : 0;
        return count;
    }

    // The accent line and its translucent fill over the dark graph.
    static bool isWarm (juce::Colour c) { return c.getRed() > c.getBlue() + 30; }
    static bool isBlue (juce::Colour c) { return c.getBlue() > 120 && c.getBlue() > c.getRed() + 40; }
    static bool isRed (juce::Colour c) { return c.getRed() > 120 && c.getGreen() < 70 && c.getBlue() < 70; }

    juce::int64 samples = 0;
};
} // namespace

// Two pictures that differ only in the needle positions differ only inside
// the meters, and there along each needle.
TEST_F (PanelPaintTest, EachNeedleIsDrawnInsideItsMeter)
{
    panel->strips[0].needlePosition = 0.1;
    panel->strips[1].needlePosition = 0.95;
    const auto first = render();
    panel->strips[0].needlePosition = 0.9;
    panel->strips[1].needlePosition = -1.0; // drawn at the lower end stop
    const auto second = render();

    int changedInside[2] {}, changedOutside = 0;
    for (int y = 0; y < first.getHeight(); ++y)
        for (int x = 0; x < first.getWidth(); ++x)
        {
            if (first.getPixelAt (x, y) == second.getPixelAt (x, y))
                continue;
            const bool left = panel->strips[0].meterBounds.contains (x, y);
            const bool right = panel->strips[1].meterBounds.contains (x, y);
            if (left || right)
                ++changedInside[left ? 0 : 1];
            else
                ++changedOutside;
        }
    EXPECT_EQ (changedOutside, 0);
    EXPECT_GT (changedInside[0], 50);
    EXPECT_GT (changedInside[1], 50);

    // The needle's ink lies where the scale says: the point 0.7 of the radius out.
    for (int ch = 0; ch < 2; ++ch)
    {
        const auto m = panel->strips[ch].meterBounds.toFloat();
        const float r = 1.02f * m.getHeight();
        const float a = MeterBallistics::needleAngle (ch == 0 ? 0.1 : 0.95);
        const auto x = (int) std::lround (m.getCentreX() + 0.7f * r * std::sin (a));
        const auto y = (int) std::lround (m.getBottom() + 0.32f * m.getHeight() - 0.7f * r * std::cos (a));
        ASSERT_TRUE (panel->strips[ch].meterBounds.contains (x, y)) << ch;
        EXPECT_LT (first.getPixelAt (x, y).getBrightness(), 0.35f) << ch;
        EXPECT_GT (second.getPixelAt (x, y).getBrightness(), 0.5f) << ch;
    }
}

TEST_F (PanelPaintTest, TheWarningBoxIsShownInBothViewsAndHiddenWithTheWarning)
{
    const auto graph = panel->graphArea;
    const juce::Rectangle<int> box (graph.getX() + graph.getWidth() / 2 - 210, graph.getY() + 8, 420, 44);

    for (const int view : { 0, 1 })
    {
        panel->setGraphView (view);
        EXPECT_EQ (countPixels (render(), box, isRed), 0) << view;
    }

    setReal (processor, "extKey", 1.0f);
    editortest::runPendingMessages();
    panel->timerCallback();
    ASSERT_TRUE (panel->extKeyWarning);

    for (const int view : { 0, 1 })
    {
        panel->setGraphView (view);
        EXPECT_GT (countPixels (render(), box, isRed), 500) << view;
    }

    setReal (processor, "extKey", 0.0f);
    editortest::runPendingMessages();
    for (int i = 0; i < 6; ++i)
        panel->timerCallback();
    ASSERT_FALSE (panel->extKeyWarning);
    EXPECT_EQ (countPixels (render(), box, isRed), 0);
}

TEST_F (PanelPaintTest, AudioLeavesAHistoryTraceInTheGraph)
{
    setReal (processor, "reduction", 0.5f);
    panel->setGraphView (1);
    const auto graph = panel->graphArea.reduced (2);
    EXPECT_EQ (countPixels (render(), graph, isWarm), 0);

    playTone (2.0);
    ASSERT_GT (panel->grHistoryReceived, 300u);
    // The trace fills the last fifth of the ten seconds up to the right edge.
    const auto recent = graph.withTrimmedLeft (graph.getWidth() * 4 / 5);
    EXPECT_GT (countPixels (render(), recent, isWarm), 5 * recent.getWidth());
    const auto older = graph.withWidth (graph.getWidth() / 2);
    EXPECT_EQ (countPixels (render(), older, isWarm), 0);
}

TEST_F (PanelPaintTest, AudioLeavesASpectrumTraceInTheGraph)
{
    panel->setGraphView (0);
    // Above the bottom rows, where the silent spectrum lies.
    const auto graph = panel->graphArea.reduced (2).withTrimmedBottom (4);
    const int before = countPixels (render(), graph, isBlue);
    EXPECT_EQ (before, 0);

    playTone (0.5);
    EXPECT_GT (countPixels (render(), graph, isBlue), 200);
}

TEST_F (PanelPaintTest, AMeterRepaintLeavesTheKeyCurveAlone)
{
    panel->setGraphView (0);
    render();
    setReal (processor, "bellOn", 1.0f);
    const auto settings = KeyCurve::settingsFrom (processor);
    const double rate = GraphScale::displaySampleRate (processor.getSampleRate());

    {
        juce::Image image (juce::Image::ARGB, panel->getWidth(), panel->getHeight(), true);
        juce::Graphics g (image);
        g.reduceClipRegion (panel->strips[0].meterBounds);
        panel->paint (g);
    }
    // The curve was not brought up to date by the meter's paint ...
    EXPECT_TRUE (panel->keyCurve.update (settings, rate));

    setReal (processor, "bellDb", 12.0f);
    render();
    // ... but by a paint of the whole panel.
    EXPECT_FALSE (panel->keyCurve.update (KeyCurve::settingsFrom (processor), rate));
}
