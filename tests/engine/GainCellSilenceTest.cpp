// A gain cell that says it rests in silence gives, when its block of zeros is
// skipped, exactly the cell that processing the block gives, bit for bit; a
// cell disturbed in any one of its states stays awake while a processed block
// would change that state, and comes back to rest.

#include "engine/GainCell.h"

#include <gtest/gtest.h>

#include <cstring>
#include <type_traits>
#include <vector>

// The cell's detector and side-chain state, which the disturbances set.
class GainCellProbe
{
public:
    // Returns a reference, so a disturbance writes into the cell under test and not into a copy.
    static GainCell::ChannelLanes& channelLanes (GainCell& cell) { return cell.channelLanes; }
};

namespace
{
using celllanes::Doubles;

// Shorthand that keeps each disturbance in the table to one line.
GainCell::ChannelLanes& lanes (GainCell& cell)
{
    return GainCellProbe::channelLanes (cell);
}

constexpr double fs = 48000.0;
constexpr int block = 250; // no multiple of the dry delay's length
// 12 seconds of blocks: 12 * 48000 / 250 = 2304 blocks, the most a disturbed cell gets to return
// to rest.
constexpr int blocksToRest = (int) (12.0 * fs / block);

static_assert (std::is_trivially_copyable_v<GainCell>, "cells are compared byte for byte");

bool sameCell (const GainCell& a, const GainCell& b)
{
    // A byte comparison, so -0 and +0, or two NaNs with different bits, count as different cells.
    return std::memcmp (&a, &b, sizeof (GainCell)) == 0;
}

// The history entry `back` entries before a run's first input: one sample of
// each of the four chains.
float* historyEntry (float* firstInput, int back)
{
    // Entries are interleaved with one float per chain, so going back 3 entries steps back 3 *
    // halfband::chains floats.
    return firstInput - back * halfband::chains;
}

// A label for failure messages and a change made in place to one piece of a rested cell's state.
struct Disturbance
{
    const char* what;
    void (*apply) (GainCell&);
};

// Each entry changes a single piece of state; "nothing" checks that an untouched copy of the
// rested cell keeps skipping. Only cells.first is changed.
const Disturbance disturbances[] {
    { "nothing", [] (GainCell&) {} },
    { "the detector's DC state", [] (GainCell& c) { lanes (c).detectorDcState = Doubles { 1.0e-20, 0.0 }; } },
    { "a detector shelf below the rest threshold", [] (GainCell& c) { lanes (c).detectorLowState = Doubles { 1.0e-40, 0.0 }; } },
    { "a detector shelf above it", [] (GainCell& c) { lanes (c).detectorHighState = Doubles { 0.0, 1.0e-20 }; } },
    { "a peaking section", [] (GainCell& c) { lanes (c).peakState[1][0] = Doubles { 1.0e-24, 0.0 }; } },
    { "the compress path", [] (GainCell& c) { lanes (c).compress.emphasis = Doubles { 1.0e-20, 0.0 }; } },
    { "the limit path's drive term", [] (GainCell& c) { lanes (c).limit.drive.lowPass[1] = Doubles { 1.0e-20, 0.0 }; } },
    { "the element",
      [] (GainCell& c) {
          c.elements[0].fast = 0.01;
          c.elements[0].memory[2] = 0.1;
      } },
    { "an up-sampling history", [] (GainCell& c) { historyEntry (c.longFilters.upsampleInput (0), 3)[0] = 1.0e-3f; } },
    { "a decimation history", [] (GainCell& c) { historyEntry (c.shortFilters.downsampleInput (0, true), 2)[0] = -0.0f; } },
    { "the long stage's decimation history",
      [] (GainCell& c) { historyEntry (c.longFilters.downsampleInput (0, false), 1)[0] = 1.0e-3f; } },
    { "the held half-rate sample", [] (GainCell& c) { c.heldHalfRate[0] = 1.0e-3f; } },
    { "a key chain's history", [] (GainCell& c) { historyEntry (c.shortFilters.upsampleInput (0), 1)[2] = 1.0e-3f; } },
    { "the output DC blocker", [] (GainCell& c) { c.outputDcState[0] = 1.0e-15; } },
    { "the dry delay", [] (GainCell& c) { c.dryDelay[0][7] = 0.25f; } },
    { "a smoothed value", [] (GainCell& c) { c.reductionGain *= 0.5; } },
    { "the bypass ramp", [] (GainCell& c) { c.activeMix = 0.5; } },
    { "a path's warm-up", [] (GainCell& c) { c.pathWarmupCounter = 3; } },
    { "a clear to come", [] (GainCell& c) { c.needsClear = true; } },
    { "a key to come or to go", [] (GainCell& c) { c.keyWasPresent = ! c.keyWasPresent; } },
};

// One cell, or two mono cells run as a pair, on blocks of zeros.
struct Cells
{
    GainCell first, second;
    // When set, first processes second alongside it through processPair, and both are skipped
    // together.
    bool paired = false;
    // Whether zero key buffers are passed to processing, and the key flag given to restsInSilence.
    bool key = false;

    // Returns whether the output is +0 throughout.
    bool process()
    {
        // Each call feeds exact +0 audio and, when key is set, exact +0 keys, in buffers made
        // afresh.
        std::vector<float> left (block, 0.0f), right (block, 0.0f), keyLeft (block, 0.0f), keyRight (block, 0.0f);
        float* const channels[2] { left.data(), right.data() };
        const float* const keys[2] { keyLeft.data(), keyRight.data() };
        if (paired)
            first.processPair (second, channels, block, key ? keys : nullptr);
        else
            first.process (channels, block, key ? keys : nullptr);
        return silence::isSilent (left.data(), block) && silence::isSilent (right.data(), block);
    }

    void flushBelowRest()
    {
        // Both cells are flushed even when unpaired; an unpaired second is never processed, so
        // this is all that can touch it.
        first.flushBelowRest();
        second.flushBelowRest();
    }

    bool rest() const
    {
        if (! paired)
            return first.restsInSilence (key, nullptr);
        // A pair rests only if each cell does, each judged with the other as its partner.
        return first.restsInSilence (key, &second) && second.restsInSilence (key, &first);
    }

    void skip()
    {
        first.advanceThroughSilence (block);
        if (paired)
            second.advanceThroughSilence (block);
    }

    // Also compares second when unpaired; both copies then hold the same unprocessed second.
    bool operator== (const Cells& o) const { return sameCell (first, o.first) && sameCell (second, o.second); }
};

struct Case
{
    const char* name;
    double rate;
    int channels;
    bool paired;
    bool key;
    bool active;
};

// Both cells get the same settings and rate, with no calibration passed, and one block of zeros is
// processed before the rest check at the top of the test.
Cells restedCells (const Case& c)
{
    Cells cells;
    cells.paired = c.paired;
    cells.key = c.key;
    for (GainCell* cell : { &cells.first, &cells.second })
    {
        cell->setParameters ({ 0.6, 0.4, false }, c.active);
        cell->prepare (c.rate, c.channels, nullptr);
    }
    cells.process();
    return cells;
}
} // namespace

TEST (GainCellSilence, ACellAtRestSkipsToWhatProcessingGives)
{
    // Twofold runs at 96 kHz to cover the other oversampling factor; the bypassed case sets the
    // cell inactive.
    for (const Case c : { Case { "linked stereo", fs, 2, false, false, true },
                          Case { "linked stereo with key", fs, 2, false, true, true },
                          Case { "linked stereo with key, twofold", 2.0 * fs, 2, false, true, true },
                          Case { "a pair", fs, 1, true, false, true }, Case { "a pair with key", fs, 1, true, true, true },
                          Case { "bypassed", fs, 2, false, false, false } })
    {
        const Cells rested = restedCells (c);
        ASSERT_TRUE (rested.rest()) << c.name;
        for (const auto& d : disturbances)
        {
            // A fresh copy for each disturbance, so each one starts from the same rested cells.
            Cells cells = rested;
            d.apply (cells.first);
            int skippedBlocks = 0;
            // Blocks of zeros are processed until the cells rest; each rested block then compares
            // a skip against processing, and the loop stops after 3 such blocks or after
            // blocksToRest blocks.
            for (int b = 0; b < blocksToRest && skippedBlocks < 3; ++b)
            {
                // Flushed before the rest check and before the copy, so the processed and skipped
                // copies start from the same state.
                cells.flushBelowRest();
                if (! cells.rest())
                {
                    cells.process();
                    continue;
                }
                // The copy is taken before skip so that both sides start from identical bytes.
                Cells processed = cells;
                EXPECT_TRUE (processed.process()) << c.name << ", " << d.what << ", block " << b;
                cells.skip();
                EXPECT_TRUE (cells == processed) << c.name << ", " << d.what << ", block " << b;
                ++skippedBlocks;
            }
            // Fewer than 3 means the cell never rested, or rested too late to be skipped 3 times,
            // within the 2304 blocks.
            EXPECT_EQ (skippedBlocks, 3) << c.name << ", " << d.what << ": never comes back to rest";
        }
    }
}
