// The block path allocates nothing. The executable links the counting
// allocation functions; they count only inside `allocationsDuring`, so the
// other tests in this executable see the ordinary behaviour.

#include "CompressorEngineTestSupport.h"
#include "engine/HushelStage.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

using namespace enginetest;

namespace
{
// Kept where the compiler must assume it is read, so the allocation is not optimised away.
int* volatile allocatedInTheTest = nullptr;

// Counts the allocations and releases made while `work` runs.
template <typename Work>
int allocationsDuring (Work&& work)
{
    allocationcounter::Scope counting;
    work();
    const auto counts = counting.stop();
    return (int) (counts.allocations + counts.releases);
}

// Settings that change every few blocks: stereo modes, key sections, external
// key, mix, Key Listen, Level Match and bypass, so that every ramp, switch and
// redesign in the block path runs.
void changeSettings (CompressorEngine& e, int block)
{
    const int phase = block % 48;
    e.stereoMode = (block / 16) % 3;
    e.channelSettings[0].reduction = 0.4 + 0.01 * (block % 7);
    e.channelSettings[1].limit = (block / 5) % 2 == 1;
    e.keySettings.highPassHz = phase < 24 ? 150.0 + block : 0.0;
    e.keySettings.highPassSlope = (block / 4) % 2 == 0 ? 12 : 24;
    e.keySettings.bellOn = phase >= 8;
    e.keySettings.bellHz = 1000.0 + 50.0 * phase;
    e.keySettings.lowPassOn = phase >= 16 && phase < 40;
    e.keySettings.lowPassSlope = (block / 6) % 2 == 0 ? 6 : 24;
    e.keySettings.emphasisDb = phase >= 30 ? 6.0 : 0.0;
    e.keySettings.externalKey = phase >= 12 && phase < 36;
    e.mix = phase < 20 ? 1.0f : 0.6f;
    e.listen = phase >= 40 && phase < 44 ? 1.0f : 0.0f;
    e.matchEnabled = true;
    e.active = (block / 30) % 3 != 2;
}
} // namespace

TEST (NoAllocation, TheBlockPathAllocatesNothing)
{
    const auto input = programme (96000);
    const auto key = programme (96000, 48000.0, 0.3, 21);
    for (int channels : { 2, 1 })
    {
        auto engine = makeEngine (48000.0, channels, 512);
        engine->grHistoryCaptureEnabled = true;
        engine->keyScopeCaptureEnabled = true;
        auto out = input;
        int block = 0;
        const int count = allocationsDuring ([&] {
            for (size_t start = 0; start + 1000 <= out.size(); ++block)
            {
                // Varying block sizes, some larger than the prepared maximum.
                const int n = 1 + (block * 389) % 1000;
                changeSettings (*engine, block);
                engine->keyInputs[0] = key.left.data() + start;
                engine->keyInputs[1] = key.right.data() + start;
                float* const ch[2] { out.left.data() + start, out.right.data() + start };
                engine->process (ch, n);
                if (block % 97 == 96)
                    engine->reset();
                start += (size_t) n;
            }
        });
        EXPECT_EQ (count, 0) << channels << " channels";
        EXPECT_GT (block, 150);
    }
}

// Silent blocks, skipped once the engine rests and woken by settings changes,
// with every ring and Level Match running: the engine rests at once after a
// reset and again a little after each change.
TEST (NoAllocation, TheSilencePathAllocatesNothing)
{
    const auto input = programme (48000);
    for (int channels : { 2, 1 })
    {
        auto engine = makeEngine (48000.0, channels, 512, [] (CompressorEngine& e) {
            e.keySettings = busyKeyFilter();
            e.keySettings.externalKey = true;
            e.matchEnabled = true;
            e.grHistoryCaptureEnabled = true;
            e.keyScopeCaptureEnabled = true;
        });
        run (*engine, input, 512, &input);
        engine->reset();
        std::vector<float> left (500), right (500);
        float* const ch[2] { left.data(), right.data() };
        engine->keyInputs[0] = left.data();
        engine->keyInputs[1] = right.data();
        bool rested = false;
        const int count = allocationsDuring ([&] {
            for (int block = 0; block < 200; ++block)
            {
                rested = rested || probe (*engine).skipsSilence();
                engine->stereoMode = (block / 50) % 3;
                engine->channelSettings[0].reduction = block < 100 ? 0.4 : 0.5;
                engine->process (ch, 500);
            }
        });
        EXPECT_EQ (count, 0) << channels << " channels";
        EXPECT_TRUE (rested) << channels << " channels";
    }
}

// Every Hushel control changing every few blocks, so that every crossfade,
// fade and polarity ramp runs.
void changeHushelSettings (HushelStage& stage, int block)
{
    const int phase = block % 40;
    HushelSettings s;
    s.on = phase < 34;
    s.invert = (block / 7) % 2 == 1;
    s.bandsIn = phase % 10 != 9;
    s.filtersIn = phase % 13 != 12;
    s.highPassHz = phase < 20 ? 70.0 : 360.0;
    s.lowShelfHz = phase % 4 == 0 ? 0.0 : 110.0;
    s.lowShelfDb = -10.0 + 0.5 * phase;
    s.midHz = 700.0 * (1 + block % 3);
    s.midDb = 8.0 - 0.4 * phase;
    s.narrowMid = phase % 2 == 0;
    s.highShelfHz = phase % 3 == 0 ? 16000.0 : 10000.0;
    s.highShelfDb = 0.25 * phase;
    s.lowPassHz = phase < 30 ? 8000.0 : 0.0;
    stage.setSettings (s);
}

TEST (NoAllocation, TheHushelStageAllocatesNothing)
{
    const auto input = programme (96000);
    for (int channels : { 2, 1 })
    {
        HushelStage stage;
        stage.prepare (48000.0, channels);
        auto out = input;
        int block = 0;
        const int count = allocationsDuring ([&] {
            for (size_t start = 0; start + 1000 <= out.size(); ++block)
            {
                const int n = 1 + (block * 389) % 1000;
                changeHushelSettings (stage, block);
                float* const ch[2] { out.left.data() + start, out.right.data() + start };
                stage.process (ch, n);
                if (block % 97 == 96)
                    stage.reset();
                start += (size_t) n;
            }
        });
        EXPECT_EQ (count, 0) << channels << " channels";
        EXPECT_GT (block, 150);
    }
}

// The Hushel stage on silence, skipped once it rests and woken by a change.
TEST (NoAllocation, TheHushelStageAllocatesNothingInSilence)
{
    const auto input = programme (24000);
    for (int channels : { 2, 1 })
    {
        HushelStage stage;
        changeHushelSettings (stage, 0);
        stage.prepare (48000.0, channels);
        auto out = input;
        float* const ch[2] { out.left.data(), out.right.data() };
        stage.process (ch, 24000);
        std::vector<float> left (500), right (500);
        float* const silent[2] { left.data(), right.data() };
        const int count = allocationsDuring ([&] {
            for (int block = 0; block < 400; ++block)
            {
                if (block == 200)
                    changeHushelSettings (stage, 3);
                stage.process (silent, 500);
            }
        });
        EXPECT_EQ (count, 0) << channels << " channels";
    }
}

// A check of the check: an allocation inside the counted stretch is seen.
TEST (NoAllocation, TheCounterSeesAnAllocation)
{
    const int count = allocationsDuring ([] {
        allocatedInTheTest = new int (3);
        delete allocatedInTheTest;
    });
    EXPECT_EQ (count, 2);
}
