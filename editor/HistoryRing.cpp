// The copy of new history entries since the last read and their reduction to pixel columns.

#include "editor/HistoryRing.h"

#include <algorithm>
#include <cmath>

namespace HistoryRing
{
std::uint32_t copyNewEntries (const GainReductionEntry* engineRing, std::uint32_t end, std::uint32_t& readCount,
                              GainReductionEntry* panelRing, std::uint32_t& received)
{
    // An unsigned difference, so it stays correct when end has wrapped past 2^32 and readCount has
    // not.
    const std::uint32_t pending = end - readCount;
    // For example, readCount 100 and end 5000 leave 4900 pending, more than the ring holds, so
    // copying starts at 904 and takes only the newest 4096.
    const std::uint32_t start = pending <= size ? readCount : end - size;

    for (std::uint32_t j = start; j != end; ++j)
        panelRing[received++ & mask] = engineRing[j & mask];

    readCount = end;
    // The number actually copied, which is smaller than pending whenever entries were skipped.
    return end - start;
}

int windowSize (double sampleRate, int interval)
{
    // For example, 48000 Hz with interval 240 gives 2000 entries. The interval is clamped to at
    // least 1 so the division cannot be by zero.
    const double entries = sampleRate / std::max (1, interval) * 10.0;
    // Catches zero, negative and NaN results, which would otherwise reach the integer conversion.
    if (! (entries >= 1.0))
        return 1;
    return (int) std::min ((double) size, (double) std::lround (entries));
}

void reduceToColumns (const GainReductionEntry* panelRing, std::uint32_t received, int windowEntries, int columnCount,
                      std::vector<Column>& columns)
{
    columns.clear();
    const auto b = (std::int64_t) windowEntries;
    const auto count = (std::int64_t) columnCount;
    // The position inside the window of the oldest entry received so far. It is 0 once received
    // reaches windowEntries, so the window is fully covered.
    const auto firstReceived = b - (std::int64_t) std::min<std::uint32_t> ((std::uint32_t) windowEntries, received);

    for (std::int64_t i = 0; i < count; ++i)
    {
        // Column i covers window entries [i*b/count, (i+1)*b/count); for example, 2000 entries
        // over 400 columns gives 5 per column.
        const std::int64_t end = (i + 1) * b / count;
        if (end <= firstReceived)
            continue;

        const std::int64_t s = std::max (i * b / count, firstReceived);
        // When there are more columns than entries, each column still takes at least one entry, so
        // neighbours may share an entry.
        const std::int64_t e = std::max (end, s + 1);

        Column column;
        column.index = (int) i;
        for (std::int64_t j = s; j < e; ++j)
        {
            // Window position j maps to received count received - b + j, so j = b - 1 is the
            // newest entry.
            const auto& entry = panelRing[(received - (std::uint32_t) b + (std::uint32_t) j) & mask];
            // std::max keeps the maximum when the entry is NaN.
            column.channel1Db = std::max (column.channel1Db, entry.channel1Db);
            // Because Column starts at 0 dB, a column's value never drops below 0.
            column.channel2Db = std::max (column.channel2Db, entry.channel2Db);
        }
        columns.push_back (column);
    }
}
} // namespace HistoryRing
