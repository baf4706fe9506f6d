// The panel's copy of the history ring across the wrap of the counts, and the
// reduction of its window to pixel columns.
#include "editor/HistoryRing.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

using namespace HistoryRing;

namespace
{
// Two rings of HistoryRing::size entries: the engine's and the panel's copy.
struct Rings
{
    std::vector<GainReductionEntry> engine = std::vector<GainReductionEntry> (size);
    std::vector<GainReductionEntry> panel = std::vector<GainReductionEntry> (size);

    // Writes entry number `count` as the engine does, its value naming it.
    void write (std::uint32_t count) { engine[count & mask] = { (float) (count % 1000u), 0.0f }; }
};
} // namespace

TEST (HistoryRing, CopiesNewEntriesInOrderAcrossTheWrapOfTheCounts)
{
    Rings rings;
    // Counts near 2^32 make the copy cross the unsigned wrap; read is the engine count already
    // read, received the panel's own count.
    std::uint32_t read = 0xfffffffcu, received = 0xfffffffeu;
    // Writes entries 0xfffffffc to 0xffffffff and then 0 to 5, ten entries in all.
    for (std::uint32_t c = read; c != 6u; ++c)
        rings.write (c);

    // Returns 10 copied; read advances to the engine's 6 and received by 10, wrapping 0xfffffffe +
    // 10 to 8.
    EXPECT_EQ (copyNewEntries (rings.engine.data(), 6u, read, rings.panel.data(), received), 10u);
    EXPECT_EQ (read, 6u);
    EXPECT_EQ (received, 8u);
    for (std::uint32_t k = 0; k < 10; ++k)
    {
        const std::uint32_t count = 0xfffffffcu + k;
        // Entry k lands in the panel at (the received count before the copy + k) & mask.
        EXPECT_EQ (rings.panel[(0xfffffffeu + k) & mask].channel1Db, (float) (count % 1000u)) << k;
    }
}

TEST (HistoryRing, AfterAStallOnlyTheNewestFullRingIsCopied)
{
    Rings rings;
    std::uint32_t read = 100, received = 0;
    // The engine ran size + 500 entries past read, so the oldest 500 of them were overwritten.
    const std::uint32_t end = read + size + 500;
    for (std::uint32_t c = end - size; c != end; ++c)
        rings.write (c);

    // Only the newest full ring is copied, and received advances by size, the number copied, not
    // by the number missed.
    EXPECT_EQ (copyNewEntries (rings.engine.data(), end, read, rings.panel.data(), received), size);
    EXPECT_EQ (read, end);
    EXPECT_EQ (received, size);
    // received started at 0, so panel[0] holds the oldest surviving entry, end - size, and
    // panel[size - 1] the newest.
    EXPECT_EQ (rings.panel[0].channel1Db, (float) ((end - size) % 1000u));
    EXPECT_EQ (rings.panel[size - 1].channel1Db, (float) ((end - 1) % 1000u));
}

TEST (HistoryRing, NothingNewCopiesNothing)
{
    Rings rings;
    std::uint32_t read = 42, received = 7;
    // read equals the engine's count: nothing is copied and received stays 7.
    EXPECT_EQ (copyNewEntries (rings.engine.data(), 42, read, rings.panel.data(), received), 0u);
    EXPECT_EQ (received, 7u);
}

TEST (HistoryRing, TheWindowHoldsTenSecondsOfEntries)
{
    // Ten seconds of entries: 48000 × 10 / 240 = 2000, 44100 × 10 / 221 = 1995.5 giving 1995;
    // one-sample blocks cap at 4096 and a rate of 0 gives 1.
    EXPECT_EQ (windowSize (48000.0, 240), 2000);
    EXPECT_EQ (windowSize (44100.0, 221), 1995);
    EXPECT_EQ (windowSize (384000.0, 1920), 2000);
    EXPECT_EQ (windowSize (48000.0, 1), 4096);
    EXPECT_EQ (windowSize (0.0, 240), 1);
}

TEST (HistoryRing, AFullWindowGivesEveryColumnThreeOrFourEntries)
{
    std::vector<GainReductionEntry> ring (size);
    const std::uint32_t received = 5000;
    std::vector<Column> columns;
    // Column i covers window positions i × 2000 / 666 up to (i + 1) × 2000 / 666 in integer
    // division.
    reduceToColumns (ring.data(), received, 2000, 666, columns);

    ASSERT_EQ (columns.size(), 666u);
    for (int i = 0; i < 666; ++i)
    {
        // 2000 / 666 ≈ 3.003, so spans are 3 with an occasional 4.
        const auto span = (i + 1) * 2000 / 666 - i * 2000 / 666;
        EXPECT_TRUE (span == 3 || span == 4) << i;
        EXPECT_EQ (columns[(size_t) i].index, i);
    }
}

TEST (HistoryRing, AColumnShowsTheLargestReductionOfItsEntries)
{
    std::vector<GainReductionEntry> ring (size);
    const std::uint32_t received = 3000;
    // Window position j of 2000 holds ring entry (received - 2000 + j).
    const auto entryAt = [&] (int j) -> GainReductionEntry& { return ring[(received - 2000u + (std::uint32_t) j) & mask]; };
    // NaN entries are passed over when a column takes its maximum.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    entryAt (0) = { 2.0f, 1.0f }; // column 0: positions 0 and 1
    entryAt (1) = { 7.0f, nan };
    entryAt (2) = { nan, 5.0f }; // column 1: positions 2 to 4
    entryAt (3) = { 1.0f, 2.0f };
    entryAt (1999) = { 9.0f, 4.0f };

    std::vector<Column> columns;
    reduceToColumns (ring.data(), received, 2000, 667, columns);
    ASSERT_EQ (columns.size(), 667u);
    // Column 0 takes max(2, 7) = 7 and, skipping the NaN, 1; column 1 takes 1 and max(5, 2) = 5.
    EXPECT_EQ (columns[0].channel1Db, 7.0f);
    EXPECT_EQ (columns[0].channel2Db, 1.0f);
    EXPECT_EQ (columns[1].channel1Db, 1.0f);
    EXPECT_EQ (columns[1].channel2Db, 5.0f);
    // The last column holds the newest window position, 1999.
    EXPECT_EQ (columns.back().channel1Db, 9.0f);
    EXPECT_EQ (columns.back().channel2Db, 4.0f);
}

TEST (HistoryRing, APartWindowLeavesTheOlderColumnsEmptyAndEndsAtTheRightEdge)
{
    std::vector<GainReductionEntry> ring (size);
    std::vector<Column> columns;

    // Nothing received gives no columns.
    reduceToColumns (ring.data(), 0, 2000, 667, columns);
    EXPECT_TRUE (columns.empty());

    // 500 received fill only window positions 1500 to 1999, so columns run from 1500 × 667 / 2000
    // = 500 to 666, 167 of them.
    reduceToColumns (ring.data(), 500, 2000, 667, columns);
    ASSERT_FALSE (columns.empty());
    EXPECT_EQ (columns.back().index, 666);
    // The first column with a point is the one holding window position 1500.
    EXPECT_EQ (columns.front().index, 1500 * 667 / 2000);
    // The columns are contiguous up to the right edge.
    EXPECT_EQ (columns.size(), (size_t) (667 - columns.front().index));
}

TEST (HistoryRing, MoreColumnsThanEntriesStillEndAtTheNewest)
{
    std::vector<GainReductionEntry> ring (size);
    // Entry 4 is the newest of the 5 received.
    ring[4u & mask] = { 3.0f, 0.0f };
    std::vector<Column> columns;
    // A window of 2 spread over 10 columns still puts the newest entry in the last column, 9.
    reduceToColumns (ring.data(), 5, 2, 10, columns);
    ASSERT_FALSE (columns.empty());
    EXPECT_EQ (columns.back().index, 9);
    EXPECT_EQ (columns.back().channel1Db, 3.0f);
}
