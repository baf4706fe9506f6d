// The panel timer: VU needle ballistics, the history and spectrum data, and
// the slow refresh of presets, slots and the external-key warning.
#include "editor/VantorPanel.h"

#include "editor/KeySpectrum.h"
#include "editor/MeterBallistics.h"
#include "editor/Palette.h"
#include "editor/PanelClock.h"

#include "processor/VantorProcessor.h"

namespace
{
// Every sixth tick (96 ms) refreshes presets, slots and the warning.
constexpr std::uint32_t slowRefreshTicks = 6;
// A key peak above this level counts as signal and restarts the silence timer in checkExternalKey.
constexpr float sidechainSignalPeak = 1e-5f;
// While the external key is on, a key silent for longer than this many seconds raises the warning.
constexpr double sidechainSilenceSeconds = 2.0;
} // namespace

// Each tick moves both needles by the measured elapsed time and copies new history entries. The
// slower work is split across tick numbers: the slow refresh runs when the count is a multiple of
// six, and the graph is redrawn on odd counts.
void VantorPanel::timerCallback()
{
    const std::uint32_t k = tickCount;

    const double now = PanelClock::nowSeconds();
    // The measured gap is clamped before use, so one long stall cannot throw a needle far in a
    // single step.
    const double dt = MeterBallistics::clampTickSeconds (now - lastTickSeconds);
    lastTickSeconds = now;
    const int subSteps = MeterBallistics::subStepCount (dt);

    updateMeter (0, dt, subSteps);
    updateMeter (1, dt, subSteps);
    copyHistory();

    if (k % slowRefreshTicks == 0)
        slowRefresh();

    // The count is advanced before the odd check, but the check still reads k, the old value. So
    // ticks 1, 3 and 5 redraw the graph, and tick 0 runs only the slow refresh.
    tickCount = k + 1;
    if (k % 2 != 0)
        refreshGraph();
}

void VantorPanel::updateMeter (int channel, double dt, int subSteps)
{
    auto& strip = strips[channel];

    const auto levelSum = feed.takeLevelSum (channel);
    // The mean level is computed from the sum and sample count and written into strip.level, which
    // is then the input to meterTarget.
    MeterBallistics::meanLevelOf (levelSum.sum, levelSum.count, strip.level);

    const float grDb = feed.gainReductionDb (channel);
    const double target = MeterBallistics::meterTarget (meterMode, grDb, strip.level);

    // Position and velocity are copied into a Needle, advanced in subSteps steps toward the
    // target, and written back, so the needle's motion carries on from one tick to the next.
    MeterBallistics::Needle needle { strip.needlePosition, strip.needleVelocity };
    MeterBallistics::advance (needle, target, dt, subSteps);
    strip.needlePosition = needle.position;
    strip.needleVelocity = needle.velocity;

    // Only the meter's rectangle is repainted, so paint draws just the parts that meet this clip.
    repaint (strip.meterBounds);
}

void VantorPanel::copyHistory()
{
    const auto ring = feed.history();
    HistoryRing::copyNewEntries (ring.entries, ring.writeCount, grHistoryReadCount, grHistory.data(), grHistoryReceived);
}

void VantorPanel::slowRefresh()
{
    const int stateLoads = feed.stateLoadCount();
    // These counts are compared with the values seen last. setupTopBar records a baseline for
    // both, so only loads made after the panel opens trigger this.
    if (stateLoads != lastStateLoadCount)
    {
        lastStateLoadCount = stateLoads;
        refreshPresetDisplay();
        const int storedView = processor.stateProperty ("graphView");
        // A loaded state brings its own graph view. Any stored value other than 1 selects the
        // spectrum.
        setGraphView (storedView == 1 ? 1 : 0);
    }

    const int historyApplies = feed.historyApplyCount();
    if (historyApplies != lastHistoryApplyCount)
    {
        lastHistoryApplyCount = historyApplies;
        refreshPresetDisplay();
    }

    refreshABControls();
    checkExternalKey();
}

void VantorPanel::checkExternalKey()
{
    const double now = PanelClock::nowSeconds();
    if (feed.takeSidechainPeak() > sidechainSignalPeak)
        lastSidechainSignalTime = now;

    const bool present = feed.sidechainPresent();
    const bool extKeyOn = extKeyButton != nullptr && extKeyButton->getToggleState();
    // Example: last signal at 10.0 s and now 12.5 s gives 2.5 > 2.0, so the warning shows. A
    // missing sidechain warns at once.
    const bool warning = extKeyOn && (! present || now - lastSidechainSignalTime > sidechainSilenceSeconds);

    // When neither the warning nor the presence has changed, the method returns without
    // recolouring or repainting.
    if (warning == extKeyWarning && ! present == noSidechainInput)
        return;

    extKeyWarning = warning;
    noSidechainInput = ! present;
    if (extKeyButton != nullptr)
        extKeyButton->setColour (juce::TextButton::buttonOnColourId, warning ? Palette::warningRed : Palette::accent);
    repaint (keyArea);
}

void VantorPanel::refreshGraph()
{
    // The spectrum is computed only while the spectrum view is shown. The graph area is repainted
    // in either view.
    if (graphView != 1)
    {
        const auto scope = feed.keyScope();
        KeySpectrum::update (scope.samples, scope.writeIndex, fft, fftBuffer.data(), spectrumDb.data());
    }
    repaint (graphArea);
}
