#pragma once

#include "engine/GainReductionEntry.h"

#include <cstdint>
#include <vector>

// The panel's copy of the engine's gain-reduction history and the reduction
// of a ten-second window to one point per pixel column.
//
// Both rings hold 4096 entries and both counts only grow, wrapping at 2^32;
// an index is a count modulo 4096 and every distance is an unsigned
// difference, so the wrap is harmless. The engine writes one entry every
// 5 ms, so between two timer ticks it cannot lap the panel's reader unless
// the message thread stalls for about 20 s; then only the newest 4096
// entries are taken and the rest are skipped.
namespace HistoryRing
{
constexpr std::uint32_t size = 4096;
constexpr std::uint32_t mask = size - 1;

// Copies the engine's entries from readCount up to end into the panel ring
// at received, then sets readCount to end. Returns the number copied.
std::uint32_t copyNewEntries (const GainReductionEntry* engineRing, std::uint32_t end, std::uint32_t& readCount,
                              GainReductionEntry* panelRing, std::uint32_t& received);

// Entries in ten seconds at this sample rate and history interval (1..4096).
int windowSize (double sampleRate, int interval);

// The largest reduction of each channel over one pixel column.
struct Column
{
    int index = 0;
    float channel1Db = 0.0f;
    float channel2Db = 0.0f;
};

// The points of the window of the newest windowEntries entries spread over
// columnCount columns, the newest entry in the last column. Columns older
// than the first received entry get no point and are left out.
void reduceToColumns (const GainReductionEntry* panelRing, std::uint32_t received, int windowEntries, int columnCount,
                      std::vector<Column>& columns);
} // namespace HistoryRing
