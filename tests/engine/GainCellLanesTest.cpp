// The gain cell's SIMD lanes against the scalar code they replace: each lane
// must give the scalar result bit for bit, and two mono cells run side by side must give what each
// gives on its own.

#include "engine/CellElement.h"
#include "engine/CellLanes.h"
#include "engine/CellMath.h"
#include "engine/GainCell.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
using celllanes::Doubles;

constexpr double pi = 3.14159265358979323846;

// This compares object representations, so -0.0 and +0.0 differ and NaNs match only with identical
// bits. The tests that can meet NaN pair it with std::isnan.
bool sameBits (double a, double b)
{
    return std::memcmp (&a, &b, sizeof a) == 0;
}

// A tone with a level that swings through silence and overload.
std::vector<float> swingingTone (int length, double hz, double rate, double level)
{
    std::vector<float> samples (static_cast<size_t> (length));
    for (int i = 0; i < length; ++i)
    {
        // The envelope runs at 3 Hz from 0 to 1, reaching silence three times a second and peaking
        // at the full level. A level above 1, such as 1.5, therefore overloads.
        const double swing = 0.5 + 0.5 * std::sin (2.0 * pi * 3.0 * i / rate);
        samples[static_cast<size_t> (i)] = static_cast<float> (level * swing * std::sin (2.0 * pi * hz * i / rate));
    }
    return samples;
}
} // namespace

TEST (CellLanes, FastPowInLanesIsTheScalarFastPowBitForBit)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    const std::vector<double> bases { 0.0, -0.0, -4.0, nan, infinity, -infinity, 1e-45, 1.1754944e-38, 1e-20, 0.3,
                                      1.0, 1.0000001, 2.0, 7.5, 1e20, 3e38, 3.4028235e38, 3.4028236e38, 1e54 };
    for (double exponent : { -100.0, -0.375, -0.46875, 0.0, 0.65, 2.0, 41.0, nan })
    {
        // The 19 bases make five groups of four. The last group wraps around, so its fourth lane
        // takes base 0.0 again.
        for (size_t i = 0; i < bases.size(); i += 4)
        {
            Doubles pairs[2];
            double given[4];
            for (int k = 0; k < 4; ++k)
                given[k] = bases[(i + static_cast<size_t> (k)) % bases.size()];
            pairs[0] = Doubles::load_unaligned (given);
            pairs[1] = Doubles::load_unaligned (given + 2);
            // The results overwrite the inputs in place. Lane k is read from pair k / 2, lane k %
            // 2, mirroring the two loads.
            celllanes::fastPow (pairs, exponent, pairs, 2);
            for (int k = 0; k < 4; ++k)
            {
                const double expected = fastPow (given[k], exponent);
                const double actual = celllanes::lane (pairs[k / 2], k % 2);
                // NaN results are accepted as NaN whatever their bits, since sameBits would tell
                // payloads and signs apart.
                EXPECT_TRUE (sameBits (actual, expected) || (std::isnan (actual) && std::isnan (expected)))
                    << given[k] << " ^ " << exponent << ": " << actual << " against " << expected;
            }
        }
    }
}

// Each lane is flushed as the scalar flush does it, whether or not the other
// lane is: a negative zero and a subnormal become +0, the threshold itself stays.
TEST (CellLanes, FlushInLanesIsTheScalarFlushBitForBit)
{
    const double values[] { 1.0, -0.0, 0.0, 1e-31, -1e-31, 1e-30, -1e-30, 4e-320, -1e-5, 1e300 };
    // All 100 ordered pairs run, so every value meets every other in both lanes. A lane whose
    // flush depended on its neighbour would show here.
    for (double first : values)
        for (double second : values)
        {
            Doubles lanes { first, second };
            celllanes::flushTiny (lanes);
            double scalar[2] { first, second };
            for (double& value : scalar)
                celllanes::flushTiny (value);
            for (int lane = 0; lane < 2; ++lane)
            {
                const double flushed = celllanes::lane (lanes, lane);
                EXPECT_TRUE (sameBits (flushed, scalar[lane])) << first << ", " << second << " lane " << lane;
            }
        }
}

TEST (CellLanes, DriveFilterInLanesIsTwoScalarFiltersBitForBit)
{
    struct Case
    {
        int lowOrder, highOrder;
    };
    const Case cases[] = { { 2, 1 }, { 2, 2 }, { 3, 3 }, { 4, 4 } };
    for (const Case& c : cases)
    {
        DriveFilter left, right;
        BasicDriveFilter<Doubles> lanes;
        for (int i = 0; i < 4000; ++i)
        {
            // the right lane falls silent halfway, so its states flush to zero
            const double x = std::sin (0.013 * i) * (1.0 + 0.5 * std::sin (0.0007 * i));
            const double y = i < 2000 ? 0.25 * std::cos (0.051 * i) : 0.0;
            // Both parameters and orders are shared by the lanes and the scalar filters, so any
            // difference can only come from the lane arithmetic.
            const Doubles out = lanes.process (Doubles { x, y }, 0.02, 0.2, c.lowOrder, c.highOrder);
            const double expectedLeft = left.process (x, 0.02, 0.2, c.lowOrder, c.highOrder);
            const double expectedRight = right.process (y, 0.02, 0.2, c.lowOrder, c.highOrder);
            ASSERT_TRUE (sameBits (celllanes::lane (out, 0), expectedLeft)) << c.lowOrder << "/" << c.highOrder << " at " << i;
            ASSERT_TRUE (sameBits (celllanes::lane (out, 1), expectedRight)) << c.lowOrder << "/" << c.highOrder << " at " << i;
        }
        // After 2000 silent samples, every one of the four high-pass states of the right lane must
        // be exactly zero.
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ (celllanes::lane (lanes.highPass[k], 1), 0.0) << k;
    }
}

TEST (GainCellPair, TwoMonoCellsSideBySideGiveWhatEachGivesAlone)
{
    // settings per block: each cell changes on its own, through the limit
    // crossfade, deactivation as a delay and the reactivation hold
    struct Step
    {
        ChannelSettings first, second;
        bool firstActive, secondActive;
        bool withKey;
    };
    const Step steps[] = {
        { { 0.6, 0.4, false }, { 0.5, 0.3, false }, true, true, false },
        { { 0.6, 0.4, true }, { 0.5, 0.3, false }, true, true, false },
        { { 0.6, 0.4, true }, { 0.9, 0.6, false }, true, true, true },
        { { 0.6, 0.4, true }, { 0.9, 0.6, false }, true, false, true },
        { { 0.2, 0.4, false }, { 0.9, 0.6, true }, true, true, true },
        { { 0.2, 0.4, false }, { 0.9, 0.6, true }, false, true, false },
        { { 0.7, 0.5, false }, { 0.4, 0.6, true }, true, true, false },
    };
    for (double rate : { 48000.0, 96000.0 })
    {
        GainCell pair[2];
        GainCell alone[2];
        // Every cell is mono. The pair is two such cells driven together by processPair.
        for (GainCell* cell : { &pair[0], &pair[1], &alone[0], &alone[1] })
            cell->prepare (rate, 1, nullptr);

        const int blockLength = 700;
        const std::vector<float> left = swingingTone (blockLength * 14, 220.0, rate, 1.5);
        const std::vector<float> right = swingingTone (blockLength * 14, 1310.0, rate, 0.6);
        const std::vector<float> keyLeft = swingingTone (blockLength * 14, 90.0, rate, 0.8);
        const std::vector<float> keyRight = swingingTone (blockLength * 14, 160.0, rate, 0.3);
        int position = 0;
        for (int block = 0; block < 14; ++block)
        {
            // Each step holds for two blocks, so every change of settings is followed by a block
            // with the same settings.
            const Step& step = steps[block / 2];
            pair[0].setParameters (step.first, step.firstActive);
            alone[0].setParameters (step.first, step.firstActive);
            pair[1].setParameters (step.second, step.secondActive);
            alone[1].setParameters (step.second, step.secondActive);

            std::vector<float> pairLeft (left.begin() + position, left.begin() + position + blockLength);
            std::vector<float> pairRight (right.begin() + position, right.begin() + position + blockLength);
            std::vector<float> aloneLeft = pairLeft;
            std::vector<float> aloneRight = pairRight;
            // The pair gets both key channels, while each lone cell gets the one pointer its lane
            // in the pair uses: keys for the first and keys + 1 for the second.
            const float* keys[2] { keyLeft.data() + position, keyRight.data() + position };

            float* pairChannels[2] { pairLeft.data(), pairRight.data() };
            pair[0].processPair (pair[1], pairChannels, blockLength, step.withKey ? keys : nullptr);
            float* first[1] { aloneLeft.data() };
            float* second[1] { aloneRight.data() };
            alone[0].process (first, blockLength, step.withKey ? keys : nullptr);
            alone[1].process (second, blockLength, step.withKey ? keys + 1 : nullptr);

            // memcmp demands the same bits, which is stricter than float equality, since -0.0 and
            // +0.0 would pass an equality test.
            ASSERT_EQ (std::memcmp (pairLeft.data(), aloneLeft.data(), sizeof (float) * blockLength), 0)
                << rate << " Hz, block " << block;
            ASSERT_EQ (std::memcmp (pairRight.data(), aloneRight.data(), sizeof (float) * blockLength), 0)
                << rate << " Hz, block " << block;
            for (int c = 0; c < 2; ++c)
            {
                // Matching meter gain, dry delay position and element state shows the pair keeps
                // each cell's state, not only its output, in step.
                EXPECT_EQ (pair[c].meterGain, alone[c].meterGain) << rate << " Hz, block " << block;
                EXPECT_EQ (pair[c].dryDelayIndex, alone[c].dryDelayIndex) << rate << " Hz, block " << block;
                EXPECT_EQ (pair[c].elements[0].fast, alone[c].elements[0].fast) << rate << " Hz, block " << block;
            }
            // The 14 blocks of 700 samples use exactly the 9800 samples of each tone.
            position += blockLength;
        }
    }
}
