// The A/B slots: switching, copying and the stereo-mode change, each one undo step.
#include "processor/VantorProcessor.h"

#include <gtest/gtest.h>

namespace
{
struct HistorySlot : public ::testing::Test
{
    juce::RangedAudioParameter& parameter (const char* id) { return *processor.parameterState.getParameter (id); }
    float valueOf (const char* id) { return parameter (id).getValue(); }
    void set (const char* id, float value) { parameter (id).setValueNotifyingHost (value); }
    juce::String presetName() { return processor.parameterState.state["preset"].toString(); }

    // Copies otherSlot under slotLock, the lock the processor pairs with that member.
    SlotState storedOtherSlot()
    {
        const juce::ScopedLock lock (processor.slotLock);
        return processor.otherSlot;
    }

    VantorProcessor processor;
};
} // namespace

// In a fresh processor the stored slot holds the defaults with an empty preset name; switching
// applies it once (counter 1) and keeps slot A's edited values and name as the stored slot.
TEST_F (HistorySlot, SelectingTheOtherSlotSwapsTheLiveAndStoredSettings)
{
    const auto defaults = processor.captureCurrentSlot();
    set ("reduction", 0.6f);
    processor.parameterState.state.setProperty ("preset", "Gentle", nullptr);
    const auto slotA = processor.captureCurrentSlot();

    processor.selectSlot (1);

    EXPECT_EQ (processor.activeSlot.load(), 1);
    EXPECT_TRUE (processor.captureCurrentSlot().isSameAs (defaults));
    EXPECT_EQ (presetName(), "");
    EXPECT_TRUE (storedOtherSlot().isSameAs (slotA));
    EXPECT_EQ (processor.historyApplyCounter.load(), 1);
}

// 0 is already active, and 2, -1 and 1000 name no slot; none of them records a step or applies
// anything.
TEST_F (HistorySlot, TheActiveSlotOrAnUnknownSlotChangesNothing)
{
    set ("reduction", 0.6f);
    for (int slot : { 0, 2, -1, 1000 })
    {
        const auto before = processor.makeHistoryEntry();
        processor.selectSlot (slot);
        EXPECT_TRUE (processor.makeHistoryEntry().isSameAs (before)) << slot;
        EXPECT_TRUE (processor.history.empty()) << slot;
    }
    EXPECT_EQ (processor.historyApplyCounter.load(), 0);
}

// set is automation without a gesture, so the "gain" edit in slot 1 becomes a step only when the
// switch back records it; the first undo lands there and two more reach the settings before the
// first switch.
TEST_F (HistorySlot, ASlotSwitchIsOneUndoStep)
{
    set ("reduction", 0.6f);
    const auto beforeSwitch = processor.makeHistoryEntry();
    processor.selectSlot (1);
    set ("gain", 0.2f);
    processor.selectSlot (0);
    EXPECT_FLOAT_EQ (valueOf ("reduction"), 0.6f);

    processor.undo();
    EXPECT_EQ (processor.activeSlot.load(), 1);
    EXPECT_FLOAT_EQ (valueOf ("gain"), 0.2f);

    processor.undo();
    processor.undo();
    EXPECT_TRUE (processor.makeHistoryEntry().isSameAs (beforeSwitch));
}

// The copy leaves slot 0 active and the live values and name untouched; undo restores only the
// stored slot, and redo copies again.
TEST_F (HistorySlot, ACopyIsOneUndoStepThatLeavesTheLiveSettings)
{
    set ("reduction", 0.6f);
    processor.parameterState.state.setProperty ("preset", "Gentle", nullptr);
    const auto previousOther = storedOtherSlot();

    processor.copyToOtherSlot();
    EXPECT_TRUE (storedOtherSlot().isSameAs (processor.captureCurrentSlot()));
    EXPECT_EQ (processor.activeSlot.load(), 0);

    processor.undo();
    EXPECT_TRUE (storedOtherSlot().isSameAs (previousOther));
    EXPECT_FLOAT_EQ (valueOf ("reduction"), 0.6f);
    EXPECT_EQ (presetName(), "Gentle");

    processor.redo();
    EXPECT_TRUE (storedOtherSlot().isSameAs (processor.captureCurrentSlot()));
}

// "stereo" runs 0 to 2, so Dual L/R (1) normalises to 0.5; "reduction", "gain" and "mode" are
// copied to their "2" counterparts, and the whole change is one before and one after step.
TEST_F (HistorySlot, LeavingStereoCopiesChannelOneAndIsOneUndoStep)
{
    set ("reduction", 0.6f);
    set ("gain", 0.7f);
    set ("mode", 1.0f);
    const auto before = processor.makeHistoryEntry();

    processor.setStereoMode (1);
    processor.flushPendingGesture();

    EXPECT_FLOAT_EQ (valueOf ("reduction2"), 0.6f);
    EXPECT_FLOAT_EQ (valueOf ("gain2"), 0.7f);
    EXPECT_FLOAT_EQ (valueOf ("mode2"), 1.0f);
    EXPECT_FLOAT_EQ (valueOf ("stereo"), 0.5f);
    EXPECT_EQ (processor.history.size(), 2u);

    processor.undo();
    EXPECT_TRUE (processor.makeHistoryEntry().isSameAs (before));
}

// Only the change from Stereo to Dual L/R copies: from 1 to 2, and from 2 back to 0, channel 2
// keeps its own values; 2 is the current mode there, and neither 3 nor -1 alters the settings.
TEST_F (HistorySlot, OtherStereoModeChangesCopyNothing)
{
    processor.setStereoMode (1);
    processor.flushPendingGesture();
    set ("reduction", 0.9f);

    processor.setStereoMode (2);
    processor.flushPendingGesture();
    EXPECT_FLOAT_EQ (valueOf ("stereo"), 1.0f);
    EXPECT_NE (valueOf ("reduction2"), 0.9f);

    const auto before = processor.makeHistoryEntry();
    for (int mode : { 2, 3, -1 })
    {
        processor.setStereoMode (mode);
        processor.flushPendingGesture();
        EXPECT_TRUE (processor.makeHistoryEntry().isSameAs (before)) << mode;
    }

    processor.setStereoMode (0);
    processor.flushPendingGesture();
    EXPECT_FLOAT_EQ (valueOf ("stereo"), 0.0f);
    EXPECT_NE (valueOf ("reduction2"), 0.9f) << "nothing is copied from channel 1 on the way back either";
}

// The undo first records the live "Hard" as a step, so redo can return to it; applying a step sets
// the preset name it holds.
TEST_F (HistorySlot, AnUndoStepAppliesThePresetNameItHolds)
{
    processor.parameterState.state.setProperty ("preset", "Gentle", nullptr);
    processor.recordHistory();
    processor.parameterState.state.setProperty ("preset", "Hard", nullptr);

    processor.undo();
    EXPECT_EQ (presetName(), "Gentle");
    processor.redo();
    EXPECT_EQ (presetName(), "Hard");
}

// Only values[0] exists, so only "reduction" is set and "gain" keeps 0.7; the live settings stored
// as the other slot then hold one value per tracked parameter.
TEST_F (HistorySlot, AStoredSlotWithFewerValuesSetsOnlyThoseItHas)
{
    set ("gain", 0.7f);
    {
        const juce::ScopedLock lock (processor.slotLock);
        processor.otherSlot.values = { 0.9f };
    }

    processor.selectSlot (1);

    EXPECT_FLOAT_EQ (valueOf ("reduction"), 0.9f);
    EXPECT_FLOAT_EQ (valueOf ("gain"), 0.7f);
    EXPECT_EQ (storedOtherSlot().values.size(), processor.trackedParameters.size());
}
