// One editor frame: a tick of the panel timer followed by a paint of the
// whole panel with every control on it, at 100 % and 200 %, in the spectrum
// and the history view. The audio between two ticks (16 ms of the render
// tool's test signal through the processor) runs outside the timing, so the
// figure is the message thread's cost per frame; it also reports the cost of
// the frame most ticks make, where only the two meters are repainted.
#include "editor/VantorPanel.h"
#include "host/IsolatedHome.h"
#include "processor/VantorProcessor.h"
#include "tools/common/PanelAudioFeed.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;

enum class Repaint
{
    wholePanel,
    metersOnly
};

void runFrames (benchmark::State& state, Repaint repaint)
{
    const int percent = (int) state.range (0);
    const int view = (int) state.range (1);
    const float scale = (float) percent / 100.0f;

    VantorProcessor processor;
    processor.prepareToPlay (sampleRate, blockSize);
    VantorPanel panel (processor, nullptr);
    panel.stopTimer();
    panel.setGraphView (view);

    PanelAudioFeed feed (processor, panel, sampleRate, blockSize);
    feed.play (3.0);

    juce::Image image (juce::Image::ARGB, (int) std::lround (944 * scale), (int) std::lround (840 * scale), true);
    const auto paintFrame = [&] {
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        if (repaint == Repaint::metersOnly)
        {
            juce::RectangleList<int> meters (panel.strips[0].meterBounds);
            meters.add (panel.strips[1].meterBounds);
            g.reduceClipRegion (meters);
        }
        panel.paintEntireComponent (g, true);
    };

    // The first paint at a new size makes the panel's scaled pictures once.
    paintFrame();
    for (auto _ : state)
    {
        state.PauseTiming();
        feed.playUntilNextTick();
        state.ResumeTiming();

        feed.tick();
        paintFrame();
    }
}

void BM_EditorFrame (benchmark::State& state)
{
    runFrames (state, Repaint::wholePanel);
}

void BM_EditorFrame_MetersOnly (benchmark::State& state)
{
    runFrames (state, Repaint::metersOnly);
}

// Arguments: per cent, graph view (0 spectrum, 1 history).
void frameArguments (benchmark::internal::Benchmark* b)
{
    b->ArgNames ({ "percent", "history" })->Unit (benchmark::kMillisecond)->UseRealTime();
    for (const int percent : { 100, 200 })
        for (const int view : { 0, 1 })
            b->Args ({ percent, view });
}
} // namespace

BENCHMARK (BM_EditorFrame)->Apply (frameArguments);
BENCHMARK (BM_EditorFrame_MetersOnly)->Apply (frameArguments);

int main (int argc, char** argv)
{
    const IsolatedHome home ("kestrow-bench-editor-home");
    if (! home.isReady())
        return 1;
    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 2;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
