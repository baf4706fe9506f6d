#pragma once

#include "processor/SlotState.h"

// One undo step: the live settings, the stored other slot and which slot was active.
struct HistoryEntry
{
    SlotState current;
    SlotState other;
    int activeSlot = 0;

    bool isSameAs (const HistoryEntry& other) const;
};
