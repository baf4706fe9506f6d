// The panel timer with its clock stepped by hand: needles, history copy,
// spectrum cadence, restored graph view and the external-key warning.
#include "editor/MeterBallistics.h"
#include "editor/Palette.h"
#include "tests/editor/SteppedPanelTest.h"

#include <cmath>

namespace
{
using editortest::setReal;

// Drives the panel with the fixture's `tick()`, which advances the clock `now` by hand instead of
// waiting on a real timer.
class PanelTimerTest : public editortest::SteppedPanelTest
{
protected:
    // Ticks on to just after the next slow refresh (every sixth tick).
    void tickThroughSlowRefresh()
    {
        // The do-while always takes at least one tick, and it stops once the tick count is 1, 7,
        // 13 and so on. For example, starting at a count of 3 it ticks up to 7.
        do
            tick();
        while ((panel->tickCount - 1) % 6 != 0);
    }

    void setExtKey (bool on)
    {
        // After the parameter is set, the pending messages are run so the panel hears the change
        // before the next tick.
        setReal (processor, "extKey", on ? 1.0f : 0.0f);
        editortest::runPendingMessages();
    }

    // Colour of the external-key button's "on" state. It shows whether the warning is up.
    juce::Colour extKeyColour() const { return panel->extKeyButton->findColour (juce::TextButton::buttonOnColourId); }
};
} // namespace

// 20 dB of reduction puts the first needle a tenth of the way from where 0 dB puts the second:
// 0.708 × 10^(-20/20) = 0.0708. The 125 ticks let both needles settle.
TEST_F (PanelTimerTest, NeedlesSettleOnTheGainReductionOfTheirChannel)
{
    processor.gainReductionDb[0].store (20.0f);
    processor.gainReductionDb[1].store (0.0f);
    for (int i = 0; i < 125; ++i)
        tick();

    EXPECT_NEAR (panel->strips[0].needlePosition, 0.0708, 0.001);
    EXPECT_NEAR (panel->strips[1].needlePosition, 0.708, 0.001);
}

// A 0.25 s gap between ticks is treated as 0.1 s. A fresh needle advanced once by 0.1 s through
// the same functions must match bit for bit.
TEST_F (PanelTimerTest, ALateTickAdvancesTheNeedlesByATenthOfASecondAtMost)
{
    processor.gainReductionDb[0].store (6.0f);
    tick (0.25);

    MeterBallistics::Needle expected;
    MeterBallistics::advance (expected, MeterBallistics::meterTarget (0, 6.0f, 0.0), 0.1, 100);
    EXPECT_EQ (panel->strips[0].needlePosition, expected.position);
    EXPECT_EQ (panel->strips[0].needleVelocity, expected.velocity);
}

// In an output meter mode, each tick takes the packed level out of the accumulator, leaving 0, and
// shows 10 / 100 = 0.1. With no new blocks the shown level holds, and the second needle rests at
// 0.
TEST_F (PanelTimerTest, OutputModesDrainTheLevelsAndKeepTheLastOneWithoutNewBlocks)
{
    setReal (processor, "meter", 1.0f);
    editortest::runPendingMessages();
    processor.levelAccumulators[0].store (VantorProcessor::packLevel (10.0f, 100.0f));

    tick();
    EXPECT_EQ (processor.levelAccumulators[0].load(), 0u);
    EXPECT_DOUBLE_EQ (panel->strips[0].level, (double) (10.0f / 100.0f));

    for (int i = 0; i < 125; ++i)
        tick();
    EXPECT_DOUBLE_EQ (panel->strips[0].level, (double) (10.0f / 100.0f));
    EXPECT_NEAR (panel->strips[0].needlePosition, 0.6246, 0.001);
    EXPECT_NEAR (panel->strips[1].needlePosition, 0.0, 0.001);
}

// The history ring has 4096 entries, so indices wrap with the `& 4095` mask. Three entries are
// written past the current write count, and one tick copies all of them.
TEST_F (PanelTimerTest, NewHistoryEntriesAreCopiedOnEveryTick)
{
    auto& engine = processor.engine;
    const std::uint32_t start = engine.grHistoryWriteCount.load();
    for (std::uint32_t k = 0; k < 3; ++k)
        engine.grHistory[(start + k) & 4095u] = { 1.0f + (float) k, 0.5f };
    engine.grHistoryWriteCount.store (start + 3);

    tick();
    EXPECT_EQ (panel->grHistoryReceived, 3u);
    EXPECT_EQ (panel->grHistoryReadCount, start + 3);
    // The third entry holds 1 + 2 = 3.
    EXPECT_EQ (panel->grHistory[2].channel1Db, 3.0f);

    // Nothing new was written, so the count received stays at three.
    tick();
    EXPECT_EQ (panel->grHistoryReceived, 3u);
}

// In the spectrum view, the first tick leaves the -120 dB floor and the second fills in the
// spectrum. In the history view, two ticks leave the spectrum as it was.
TEST_F (PanelTimerTest, TheSpectrumIsUpdatedOnOddTicksInTheSpectrumViewOnly)
{
    auto& engine = processor.engine;
    for (int i = 0; i < 8192; ++i)
        engine.keyScope[i] = (float) std::sin (i * 0.3);

    panel->setGraphView (0);
    tick();
    EXPECT_EQ (panel->spectrumDb[100], -120.0f);
    tick();
    EXPECT_GT (panel->spectrumDb[100], -120.0f);

    panel->setGraphView (1);
    const float shown = panel->spectrumDb[100];
    tick();
    tick();
    EXPECT_EQ (panel->spectrumDb[100], shown);
}

// A bumped load counter tells the panel to read "graphView" at its next slow refresh. Stored
// values 0 and 1 select that view, while a missing property or an out-of-range 2 falls back to 0.
// The cases alternate so that each one changes the view.
TEST_F (PanelTimerTest, ARestoredStateSelectsItsGraphViewAtTheNextSlowRefresh)
{
    struct Case
    {
        juce::var stored;
        int view;
    };
    const Case cases[] { { 1, 1 }, { 0, 0 }, { 1, 1 }, { juce::var(), 0 }, { 2, 0 } };

    auto& state = processor.parameterState.state;
    for (const auto& c : cases)
    {
        if (c.stored.isVoid())
            state.removeProperty ("graphView", nullptr);
        else
            state.setProperty ("graphView", c.stored, nullptr);
        ++processor.stateLoadCounter;
        tickThroughSlowRefresh();
        EXPECT_EQ (panel->graphView, c.view) << c.stored.toString();
    }
}

// The first tick is already a slow refresh, because the tick count becomes 1.
TEST_F (PanelTimerTest, ExtKeyWithoutASidechainInputWarnsAtTheFirstSlowRefresh)
{
    setExtKey (true);
    processor.sidechainPresent.store (false);
    tick();

    EXPECT_TRUE (panel->extKeyWarning);
    EXPECT_TRUE (panel->noSidechainInput);
    EXPECT_EQ (extKeyColour(), Palette::warningRed);
}

// A peak of 2e-5 counts as signal and clears the warning at the next slow refresh. The warning
// comes back between 2.0 and 2.096 seconds after the signal was seen, and the loop gives up after
// 3 seconds.
TEST_F (PanelTimerTest, ASilentSidechainWarnsAndASignalSilencesTheWarningForTwoSeconds)
{
    setExtKey (true);
    processor.sidechainPresent.store (false);
    tick();

    processor.sidechainPresent.store (true);
    tickThroughSlowRefresh();
    EXPECT_TRUE (panel->extKeyWarning);
    EXPECT_FALSE (panel->noSidechainInput);

    processor.sidechainPeak.store (2e-5f);
    tickThroughSlowRefresh();
    EXPECT_FALSE (panel->extKeyWarning);
    EXPECT_EQ (extKeyColour(), Palette::accent);
    const double signalSeen = now;

    while (! panel->extKeyWarning)
    {
        ASSERT_LT (now - signalSeen, 3.0);
        tickThroughSlowRefresh();
    }
    EXPECT_GT (now - signalSeen, 2.0);
    EXPECT_LT (now - signalSeen, 2.0 + 0.096 + 1e-9);
    EXPECT_EQ (extKeyColour(), Palette::warningRed);
}

// A peak equal to 1e-5 counts as silence, while 2e-5 in the test above counts as signal.
TEST_F (PanelTimerTest, APeakAtTheThresholdCountsAsSilence)
{
    setExtKey (true);
    processor.sidechainPresent.store (true);
    processor.sidechainPeak.store (1e-5f);
    tick();
    EXPECT_TRUE (panel->extKeyWarning);
}

// Turning the switch off does not drop the warning on an ordinary tick. It waits for the next slow
// refresh.
TEST_F (PanelTimerTest, SwitchingExtKeyOffClearsTheWarningAtTheNextSlowRefresh)
{
    setExtKey (true);
    tick();
    ASSERT_TRUE (panel->extKeyWarning);

    setExtKey (false);
    tick();
    EXPECT_TRUE (panel->extKeyWarning);
    tickThroughSlowRefresh();
    EXPECT_FALSE (panel->extKeyWarning);
    EXPECT_EQ (extKeyColour(), Palette::accent);
}

// With extKey off, a missing sidechain input is still tracked in `noSidechainInput`, but no
// warning is raised and the colour stays the accent.
TEST_F (PanelTimerTest, WithExtKeyOffTheMissingInputIsFollowedWithoutAWarning)
{
    processor.sidechainPresent.store (false);
    tick();
    EXPECT_FALSE (panel->extKeyWarning);
    EXPECT_TRUE (panel->noSidechainInput);

    processor.sidechainPresent.store (true);
    tickThroughSlowRefresh();
    EXPECT_FALSE (panel->noSidechainInput);
    EXPECT_EQ (extKeyColour(), Palette::accent);
}
