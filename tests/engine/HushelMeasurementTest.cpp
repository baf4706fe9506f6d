// Level Match and the level sums take each instance's signal with its Hushel
// stage applied. With the section out, flat, or its bands and filters
// switched out, they read what they read when the stage ran after the engine
// (the values below were recorded then); with it shaping, the level sums are
// those of what leaves the engine.

#include "CompressorEngineTestSupport.h"

#include <gtest/gtest.h>

using namespace enginetest;

namespace
{
constexpr double fs = 48000.0;
constexpr int block = 512;

// A mode for each meter layout: -1 is mono.
struct Recorded
{
    int mode;
    float matchGainDb[2]; // before the first bypass, at the end
    double levelTotals[2];
};

// Measured for 1.5 s, bypassed with the measured gain for 0.5 s, measured
// again for 1.5 s with Key Listen on in it for 0.2 s, bypassed for 0.5 s.
const Recorded recorded[] = {
    { 0, { -0x1.304a94p+3f, -0x1.391cb6p+3f }, { 0x1.e2b3922312e9dp+12, 0x1.96f47c356cdf3p+12 } },
    { 1, { -0x1.5354ccp+0f, -0x1.8ad95ap+0f }, { 0x1.4dda66f1eb039p+13, 0x1.7021ee0e4af8ep+14 } },
    { 2, { 0x1.ec9252p-3f, 0x1.852802p-5f }, { 0x1.0f3053d908f2dp+13, 0x1.2673fcc9b7c24p+14 } },
    { -1, { -0x1.2df784p+3f, -0x1.36c5aap+3f }, { 0x1.e69b14d5608f5p+12, 0x1.e69b14d5608f5p+12 } },
};

HushelSettings bandsAt (double highDb, double lowDb)
{
    HushelSettings s;
    s.on = true;
    s.highShelfHz = 10000.0;
    s.highShelfDb = highDb;
    s.lowShelfHz = 60.0;
    s.lowShelfDb = lowDb;
    return s;
}

HushelSettings switchedOut (HushelSettings s)
{
    s.bandsIn = false;
    s.filtersIn = false;
    s.highPassHz = 70.0;
    s.lowPassHz = 10000.0;
    return s;
}

std::unique_ptr<CompressorEngine> measuringEngine (int mode, const HushelSettings& hushel)
{
    return makeEngine (fs, mode < 0 ? 1 : 2, block, [&] (CompressorEngine& e) {
        e.channelSettings[0] = { 0.62, 0.3, false };
        e.channelSettings[1] = { 0.5, 0.4, true };
        e.stereoMode = std::max (mode, 0);
        e.matchEnabled = true;
        e.hushelSettings = hushel;
    });
}
} // namespace

TEST (HushelMeasurement, LevelMatchAndTheLevelsReadAsBeforeWithTheSectionOutOrFlat)
{
    const struct
    {
        const char* name;
        HushelSettings settings;
    } sections[] = {
        { "switched off", [] { auto s = bandsAt (10.0, -10.0); s.on = false; return s; }() },
        { "flat", bandsAt (0.0, 0.0) },
        { "bands and filters out", switchedOut (bandsAt (10.0, -10.0)) },
    };
    for (const auto& r : recorded)
        for (const auto& section : sections)
        {
            auto engine = measuringEngine (r.mode, section.settings);
            double totals[2] {};
            float firstGain = 0.0f;
            run (*engine, programme (4 * (int) fs), block, nullptr, [&] (CompressorEngine& e, size_t start) {
                totals[0] += e.levelSums[0];
                totals[1] += e.levelSums[1];
                const double t = (double) start / fs;
                e.active = t < 1.5 || (t >= 2.0 && t < 3.5);
                e.listen = t >= 2.5 && t < 2.7 ? 1.0f : 0.0f;
                e.hushelSettings.on = section.settings.on && e.active && e.listen == 0.0f;
                if (t < 1.5)
                    firstGain = e.matchGainDb.load();
            });
            totals[0] += engine->levelSums[0];
            totals[1] += engine->levelSums[1];
            EXPECT_EQ (firstGain, r.matchGainDb[0]) << "mode " << r.mode << ", section " << section.name;
            EXPECT_EQ (engine->matchGainDb.load(), r.matchGainDb[1]) << "mode " << r.mode << ", section " << section.name;
            EXPECT_EQ (totals[0], r.levelTotals[0]) << "mode " << r.mode << ", section " << section.name;
            EXPECT_EQ (totals[1], r.levelTotals[1]) << "mode " << r.mode << ", section " << section.name;
        }
}

// Left and right carry what leaves; in Mid/Side the levels are those of mid
// and side, which the stage gives as it gives left and right, up to rounding.
TEST (HushelMeasurement, TheLevelsAreThoseOfWhatLeavesTheEngine)
{
    for (const auto& r : recorded)
        for (const auto& shaping : { bandsAt (10.0, 10.0), bandsAt (-10.0, -10.0) })
        {
            auto engine = measuringEngine (r.mode, shaping);
            const bool midSide = r.mode == 2;
            double largest = 0.0;
            double leastLevel = 1.0e300;
            run (*engine, programme ((int) fs), block);
            auto input = programme (block * 20);
            for (int b = 0; b < 20; ++b)
            {
                float* const channels[2] { input.left.data() + b * block,
                                           (r.mode < 0 ? input.left.data() : input.right.data()) + b * block };
                engine->process (channels, block);
                double expected[2] {};
                for (int i = 0; i < block; ++i)
                {
                    const double left = channels[0][i], right = channels[1][i];
                    expected[0] += std::abs (midSide ? (left + right) * 0.5 : left);
                    expected[1] += std::abs (midSide ? (left - right) * 0.5 : right);
                }
                for (int c = 0; c < 2; ++c)
                {
                    if (! midSide)
                        EXPECT_EQ (engine->levelSums[c], expected[c]) << "mode " << r.mode << ", block " << b;
                    largest = std::max (largest, std::abs (engine->levelSums[c] - expected[c]) / expected[c]);
                    leastLevel = std::min (leastLevel, expected[c]);
                }
            }
            EXPECT_LT (largest, 1.0e-6) << "mode " << r.mode;
            EXPECT_GT (leastLevel, 0.0) << "mode " << r.mode;
        }
}
