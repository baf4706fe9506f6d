// Whether two undo steps hold the same settings.

#include "processor/HistoryEntry.h"

bool HistoryEntry::isSameAs (const HistoryEntry& b) const
{
    return activeSlot == b.activeSlot && current.isSameAs (b.current) && other.isSameAs (b.other);
}
