// When two undo steps count as the same.
#include "processor/HistoryEntry.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
// Aggregate-initialises a SlotState from its values and preset name; with no name given, the
// preset is an empty String.
SlotState slotOf (std::vector<float> values, const juce::String& preset = {})
{
    return { std::move (values), preset };
}

// One comparison for the table: two entries and whether isSameAs must call them the same.
struct SameAsCase
{
    const char* name;
    HistoryEntry a;
    HistoryEntry b;
    bool same;
};

// Reference entry with slot 0 active; each helper below copies it and changes one member, so a
// case differs from base in that member alone.
const HistoryEntry base { slotOf ({ 0.25f, 0.5f, 1.0f }, "Vocal"), slotOf ({ 0.0f, 0.75f, 0.0f }, "Bass"), 0 };

HistoryEntry withCurrent (SlotState current)
{
    auto entry = base;
    entry.current = std::move (current);
    return entry;
}

HistoryEntry withOther (SlotState other)
{
    auto entry = base;
    entry.other = std::move (other);
    return entry;
}

HistoryEntry withActiveSlot (int slot)
{
    auto entry = base;
    entry.activeSlot = slot;
    return entry;
}
} // namespace

TEST (HistoryEntry, SameAsFollowsTheToleranceSizesNamesAndSlot)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // A gap of 9e-6 in a value still matches and 2e-5 does not; preset names are compared with
    // case; a missing value fails; NaN never equals NaN, so an entry holding one is not the same
    // even as its copy.
    const SameAsCase cases[] = {
        { "identical", base, base, true },
        { "within 1e-5", base, withCurrent (slotOf ({ 0.25f + 9.0e-6f, 0.5f - 9.0e-6f, 1.0f }, "Vocal")), true },
        { "other slot within 1e-5", base, withOther (slotOf ({ 8.0e-6f, 0.75f, 0.0f }, "Bass")), true },
        { "beyond 1e-5", base, withCurrent (slotOf ({ 0.25f + 2.0e-5f, 0.5f, 1.0f }, "Vocal")), false },
        { "other slot beyond 1e-5", base, withOther (slotOf ({ 0.0f, 0.75f, 3.0e-5f }, "Bass")), false },
        { "preset name alone", base, withCurrent (slotOf ({ 0.25f, 0.5f, 1.0f }, "vocal")), false },
        { "other preset name alone", base, withOther (slotOf ({ 0.0f, 0.75f, 0.0f }, "")), false },
        { "fewer values", base, withCurrent (slotOf ({ 0.25f, 0.5f }, "Vocal")), false },
        { "not a number", withCurrent (slotOf ({ nan, 0.5f, 1.0f }, "Vocal")),
                          withCurrent (slotOf ({ nan, 0.5f, 1.0f }, "Vocal")), false },
        { "active slot", base, withActiveSlot (1), false },
    };

    // Every case is checked in both orders, so isSameAs must be symmetric.
    for (const auto& c : cases)
    {
        EXPECT_EQ (c.a.isSameAs (c.b), c.same) << c.name;
        EXPECT_EQ (c.b.isSameAs (c.a), c.same) << c.name << " (reversed)";
    }
}

TEST (HistoryEntry, EmptySlotsAreTheSame)
{
    EXPECT_TRUE (SlotState().isSameAs (SlotState()));
    // An empty slot differs from one holding a single zero, so the value count matters even when
    // every shared value agrees.
    EXPECT_FALSE (SlotState().isSameAs (slotOf ({ 0.0f })));
}
