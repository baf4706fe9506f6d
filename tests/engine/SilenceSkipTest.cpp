// Silent blocks skip the signal path once the engine rests, and skipping
// changes nothing: three engines take the same blocks (programme, silences of
// several lengths with settings changes in them, programme again; or
// programme that fades in from far below after a silence), one skipping, one
// processing every block with the rest threshold (the skip's reference, bit
// for bit) and one processing as before the rest threshold (the threshold's
// reference, within its bound; the Hushel stage in its instances keeps its
// own threshold, which tests/engine/HushelStageTest.cpp bounds). With the
// Hushel stage in, it runs in every engine's instances.

#include "CompressorEngineTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <xmmintrin.h>

using namespace enginetest;

namespace
{
constexpr double fs = 48000.0;
constexpr int block = 512;
constexpr double restBound = 1.0e-9;
// Programme that fades in from far below the states the rest threshold
// empties takes their absence in: the rounding of the side chain and the
// elements' charge moves, and with it the last bit or two of the output for
// a second or two (measured: at most 3e-8 at output peaks near 0.5).
constexpr double fadeInBound = 1.0e-7;

enum class Key
{
    none,        // no external key
    live,        // an external key that plays on through the input's silence
    fallsSilent  // an external key that falls silent with the input
};

struct Case
{
    const char* name;
    int channels;
    int stereoMode;
    bool limitOnChannel2;
    bool keySections;
    Key key;
    bool match;
    float mix;
    bool listen;
    bool active;
    bool denormalsFlushed = false; // as on the plug-in's audio thread
    int blockLength = block;
    bool hushel = false; // the engine's Hushel stage in, its bands and filters in
};

// Denormals flushed to zero, in and out, while it lives, when asked to.
class DenormalMode
{
public:
    explicit DenormalMode (bool flushed) : saved (_mm_getcsr())
    {
        if (flushed)
            _mm_setcsr (saved | flushToZero | denormalsAreZero);
    }
    ~DenormalMode() { _mm_setcsr (saved); }
    DenormalMode (const DenormalMode&) = delete;
    DenormalMode& operator= (const DenormalMode&) = delete;

private:
    static constexpr unsigned flushToZero = 0x8000;
    static constexpr unsigned denormalsAreZero = 0x0040;
    unsigned saved;
};

std::ostream& operator<< (std::ostream& out, const Case& c)
{
    return out << c.name;
}

bool sameBits (double a, double b)
{
    return std::memcmp (&a, &b, sizeof a) == 0;
}

// What a block leaves outside the signal path: the meters, the level sums,
// the newest history entry and the counts of both rings, Level Match and the
// ramps and switch the probe reads.
std::vector<double> observables (const CompressorEngine& e)
{
    const auto p = probe (e);
    const auto count = e.grHistoryWriteCount.load();
    const auto& newest = e.grHistory[(count + CompressorEngine::historySize - 1) % CompressorEngine::historySize];
    return { e.meterChannelGain (0), e.meterChannelGain (1), e.levelSums[0], e.levelSums[1], (double) e.blockSize,
             (double) count, newest.channel1Db, newest.channel2Db, (double) e.keyScopeWriteIndex.load(),
             e.matchGainDb.load(), (double) e.matchGainValid.load(), (double) p.matchCount(), (double) p.matchBlocks(),
             (double) p.matchHoldOff(), p.matchAppliedDb(), p.matchRamp(), p.matchInSum(), p.matchOutSum(),
             p.mixCurrent(), p.listenMix(), (double) p.switchState(), (double) e.currentInstance };
}

// The signal state that counts through silence or settles in it: the
// elements, the meters, the cells' smoothed values, the delays' positions,
// the key filter's ramps, glides and glide count, and both rings the editor
// reads.
std::vector<double> countingState (const CompressorEngine& e)
{
    std::vector<double> s;
    for (const auto& instance : e.instances)
    {
        const auto& k = instance.keyFilter;
        s.insert (s.end(), { (double) instance.dryDelayPosition, (double) instance.keyDelayPosition, k.chainMix,
                             k.externalMix, k.highPassMix, k.emphasisGainDb, k.highPass.crossfade,
                             k.equaliser.lowPass.crossfade, k.equaliser.logQ, (double) k.equaliser.glideCounter });
        for (int section = 0; section < KeyEqualiser::numSections; ++section)
            s.insert (s.end(), { k.equaliser.enable[section], k.equaliser.log2Hz[section] });
        for (const auto& cell : instance.cells)
        {
            for (const auto& element : cell.elements)
                s.insert (s.end(), { element.fast, element.slow, element.memory[0], element.memory[1], element.memory[2] });
            s.insert (s.end(), { cell.meterGain, (double) cell.dryDelayIndex, (double) cell.needsClear, cell.reductionGain,
                                 cell.outputGain, cell.distortion, cell.limitMix, cell.activeMix });
        }
    }
    for (const auto& entry : e.grHistory)
        s.insert (s.end(), { entry.channel1Db, entry.channel2Db });
    s.insert (s.end(), e.keyScope, e.keyScope + CompressorEngine::keyScopeSize);
    return s;
}

// The index of the first value whose bits differ, or -1.
long firstDifference (const std::vector<double>& a, const std::vector<double>& b)
{
    if (a.size() != b.size())
        return 0;
    for (size_t i = 0; i < a.size(); ++i)
        if (! sameBits (a[i], b[i]))
            return (long) i;
    return -1;
}

class Lockstep
{
public:
    explicit Lockstep (const Case& c)
        : testCase (c),
          input (programme ((int) (12.0 * fs), fs, 0.4, 3)),
          key (scaled (programme ((int) (12.0 * fs), fs, 0.4, 29), 0.8f))
    {
        for (int k = 0; k < 3; ++k)
            engines.push_back (makeEngine (fs, c.channels, c.blockLength, [&] (CompressorEngine& e) {
                e.stereoMode = c.stereoMode;
                e.channelSettings[0] = { 0.6, 0.4, false };
                e.channelSettings[1] = { 0.5, 0.45, c.limitOnChannel2 };
                if (c.keySections)
                    e.keySettings = busyKeyFilter();
                e.keySettings.externalKey = c.key != Key::none;
                e.matchEnabled = c.match;
                e.mix = c.mix;
                e.listen = c.listen ? 1.0f : 0.0f;
                e.active = c.active;
                if (c.hushel)
                    e.hushelSettings = bandsAndFiltersIn();
                e.grHistoryCaptureEnabled = true;
                e.keyScopeCaptureEnabled = true;
            }));
    }

    CompressorEngine& skipping() { return *engines[0]; }

    void programmeFor (double seconds)
    {
        for (int b = 0; b < blocksIn (seconds); ++b)
            step (false);
    }

    void silenceFor (double seconds)
    {
        for (int b = 0; b < blocksIn (seconds); ++b)
            step (true);
    }

    // Programme (and key) faded in exponentially from fromLevel to full over
    // the time given, sample by sample.
    void fadeInFor (double seconds, double fromLevel)
    {
        level = fromLevel;
        growth = std::pow (1.0 / fromLevel, 1.0 / (seconds * fs));
        programmeFor (seconds);
        level = 1.0;
    }

    // Silence until the skipping engine rests, at most limit seconds; returns
    // whether it came to rest.
    bool silenceUntilRest (double limit)
    {
        for (int b = 0; b < blocksIn (limit); ++b)
        {
            step (true);
            if (probe (skipping()).skipsSilence())
                return true;
        }
        return false;
    }

    // One short silent block, shorter than the quickest ramp a change starts.
    void shortSilentBlock() { step (true, 8); }

    // Changes a setting of every engine.
    template <typename Change>
    void change (Change&& apply)
    {
        for (auto& e : engines)
            apply (*e);
    }

    void expectSameCountingState (const std::string& when) const
    {
        const long at = firstDifference (countingState (*engines[0]), countingState (*engines[1]));
        EXPECT_EQ (at, -1) << testCase.name << ", " << when;
    }

    double largestDifferenceFromProcessing() const { return largestDifference; }

    // Whether the skipping engine has come to rest in a silence.
    bool hasRested() const { return rested; }

private:
    int blocksIn (double seconds) const { return (int) (seconds * fs / testCase.blockLength); }

    void step (bool silent) { step (silent, testCase.blockLength); }

    void step (bool silent, int length)
    {
        const auto n = (size_t) length;
        const size_t start = position % (input.size() - (size_t) testCase.blockLength);
        position += n;
        std::vector<Stereo> outputs;
        const DenormalMode mode (testCase.denormalsFlushed);
        for (size_t k = 0; k < engines.size(); ++k)
        {
            auto& e = engines[k];
            Stereo out { std::vector<float> (n, 0.0f), std::vector<float> (n, 0.0f) };
            Stereo keyBlock = out;
            if (! silent)
                copyFaded (input, start, out);
            if (testCase.key == Key::live || (testCase.key == Key::fallsSilent && ! silent))
                copyFaded (key, start, keyBlock);
            e->keyInputs[0] = testCase.key != Key::none ? keyBlock.left.data() : nullptr;
            e->keyInputs[1] = testCase.key != Key::none ? keyBlock.right.data() : nullptr;
            float* const channels[2] { out.left.data(), testCase.channels == 2 ? out.right.data() : out.left.data() };
            if (k == 0)
                e->process (channels, length);
            else
                CompressorEngineProbe::processInFull (*e, channels, length, k == 1);
            outputs.push_back (std::move (out));
        }
        if (! silent)
            level = std::min (1.0, level * std::pow (growth, (double) n));
        rested = rested || (silent && probe (skipping()).skipsSilence());

        if (! failed)
        {
            const bool sameOutput = outputs[0].left == outputs[1].left && outputs[0].right == outputs[1].right
                                    && sameSigns (outputs[0], outputs[1]);
            const long at = firstDifference (observables (*engines[0]), observables (*engines[1]));
            EXPECT_TRUE (sameOutput) << testCase.name << ", block " << blocks;
            EXPECT_EQ (at, -1) << testCase.name << ", block " << blocks;
            failed = ! sameOutput || at != -1;
        }
        for (size_t i = 0; i < n; ++i)
            largestDifference = std::max ({ largestDifference, std::abs ((double) outputs[0].left[i] - outputs[2].left[i]),
                                            std::abs ((double) outputs[0].right[i] - outputs[2].right[i]) });
        ++blocks;
    }

    // The block of source from start, at the fade's level, sample by sample.
    void copyFaded (const Stereo& source, size_t start, Stereo& destination) const
    {
        double gain = level;
        for (size_t i = 0; i < destination.size(); ++i)
        {
            destination.left[i] = (float) (source.left[start + i] * gain);
            destination.right[i] = (float) (source.right[start + i] * gain);
            gain = std::min (1.0, gain * growth);
        }
    }

    static HushelSettings bandsAndFiltersIn()
    {
        HushelSettings s;
        s.on = true;
        s.highPassHz = 45.0;
        s.lowShelfHz = 110.0;
        s.lowShelfDb = 3.0;
        s.midHz = 1600.0;
        s.midDb = -4.0;
        s.highShelfHz = 10000.0;
        s.highShelfDb = 5.0;
        s.lowPassHz = 14000.0;
        return s;
    }

    static bool sameSigns (const Stereo& a, const Stereo& b)
    {
        for (size_t i = 0; i < a.size(); ++i)
            if (std::signbit (a.left[i]) != std::signbit (b.left[i]) || std::signbit (a.right[i]) != std::signbit (b.right[i]))
                return false;
        return true;
    }

    Case testCase;
    Stereo input, key;
    std::vector<std::unique_ptr<CompressorEngine>> engines;
    double level = 1.0;  // of the programme and the key, while they fade in
    double growth = 1.0; // of that level, per sample
    bool rested = false;
    size_t position = 0;
    int blocks = 0;
    bool failed = false;
    double largestDifference = 0.0;
};

// Settings changes in a resting silence, and states set as a block would
// leave them, in this order, and whether each wakes the block path: a
// bypassed cell jumps to new settings at once, only the key sections run the
// key high-pass, mono has no stereo mode, and Level Match's gain ramp moves
// only once it has measured and the plug-in is bypassed.
struct Change
{
    const char* what;
    void (*apply) (CompressorEngine&);
    bool (*wakes) (const Case&);
};

const Change changesInSilence[] {
    { "a Reduction change", [] (CompressorEngine& e) { e.channelSettings[0].reduction = 0.7; },
      [] (const Case& c) { return c.active; } },
    { "a Mix change", [] (CompressorEngine& e) { e.mix *= 0.5f; }, [] (const Case&) { return true; } },
    { "a key filter change",
      [] (CompressorEngine& e) {
          e.keySettings.lowShelfOn = true;
          e.keySettings.lowShelfDb = 4.0;
          e.keySettings.bellHz *= 1.5;
      },
      [] (const Case&) { return true; } },
    { "a sample in the dry delay",
      [] (CompressorEngine& e) {
          auto& instance = e.instances[e.currentInstance];
          instance.dryDelayLine[0][(size_t) (instance.dryDelayPosition + 16) % instance.dryDelayLine[0].size()] = 0.5f;
      },
      [] (const Case&) { return true; } },
    { "a sample in the key delay",
      [] (CompressorEngine& e) {
          auto& instance = e.instances[e.currentInstance];
          instance.keyDelayLine[0][(size_t) (instance.keyDelayPosition + 16) % instance.keyDelayLine[0].size()] = -0.0f;
      },
      [] (const Case&) { return true; } },
    { "a state of the key equaliser",
      [] (CompressorEngine& e) { e.instances[e.currentInstance].keyFilter.equaliser.states[0].s2[0] = 1.0e-3; },
      [] (const Case&) { return true; } },
    { "a state of the key high-pass",
      [] (CompressorEngine& e) {
          auto& highPass = e.instances[e.currentInstance].keyFilter.highPass;
          highPass.states[highPass.bank][1].s1[0] = 1.0e-3;
      },
      [] (const Case& c) { return c.keySections; } },
    { "a stereo-mode switch", [] (CompressorEngine& e) { e.stereoMode = (e.stereoMode + 1) % 3; },
      [] (const Case& c) { return c.channels == 2; } },
    { "a bypass switch", [] (CompressorEngine& e) { e.active = ! e.active; }, [] (const Case&) { return true; } },
    { "a Level Match switch", [] (CompressorEngine& e) { e.matchEnabled = ! e.matchEnabled; },
      [] (const Case& c) { return c.match && c.active; } },
};

class SilenceSkip : public testing::TestWithParam<Case>
{
};

// Silence shorter than the way to rest, just past it and long, with a
// parameter change and a stereo-mode switch in the long one, each followed
// by programme; the engine comes to rest within eight seconds of silence
// unless a live key drives it.
TEST_P (SilenceSkip, SkippedSilenceIsProcessedSilence)
{
    const Case c = GetParam();
    const bool rests = c.key != Key::live;
    const double restLimit = rests ? 8.0 : 1.0;
    Lockstep run (c);

    run.programmeFor (2.0);
    run.silenceFor (1.0);
    if (c.active)
        EXPECT_FALSE (probe (run.skipping()).skipsSilence()) << c.name << ": rests a second after programme";
    run.expectSameCountingState ("after a short silence");

    run.programmeFor (1.0);
    EXPECT_EQ (run.silenceUntilRest (restLimit), rests) << c.name << ": rest after programme";
    run.silenceFor (3.0 * block / fs);
    run.expectSameCountingState ("just past the rest");

    run.programmeFor (1.0);
    EXPECT_EQ (run.silenceUntilRest (restLimit), rests) << c.name << ": rest in the long silence";
    run.silenceFor (1.5);
    for (const auto& change : changesInSilence)
    {
        run.change (change.apply);
        run.shortSilentBlock();
        if (change.wakes (c))
            EXPECT_FALSE (probe (run.skipping()).skipsSilence()) << c.name << ": " << change.what << " wakes the block path";
        EXPECT_EQ (run.silenceUntilRest (restLimit), rests) << c.name << ": rest after " << change.what;
        run.silenceFor (0.25);
        run.expectSameCountingState (std::string ("after ") + change.what);
    }
    run.silenceFor (2.0);
    run.expectSameCountingState ("after a long silence");

    run.programmeFor (1.5);
    run.expectSameCountingState ("after programme again");
    EXPECT_LE (run.largestDifferenceFromProcessing(), restBound) << c.name;
}

INSTANTIATE_TEST_SUITE_P (
    EveryMode, SilenceSkip,
    testing::Values (
        Case { "Stereo", 2, 0, false, false, Key::none, false, 0.9f, false, true },
        Case { "StereoLevelMatchKeySections", 2, 0, false, true, Key::none, true, 0.7f, false, true },
        Case { "DualLimitKeyLive", 2, 1, true, true, Key::live, false, 1.0f, false, true },
        Case { "DualKeyFallsSilent", 2, 1, true, false, Key::fallsSilent, true, 1.0f, false, true },
        Case { "MidSideLevelMatchKeyFallsSilent", 2, 2, false, true, Key::fallsSilent, true, 0.8f, false, true },
        Case { "MidSideKeyListen", 2, 2, false, true, Key::none, false, 1.0f, true, true },
        Case { "MidSideLevelMatchHushel", 2, 2, false, false, Key::none, true, 0.8f, false, true, false, block, true },
        Case { "Mono", 1, 0, false, true, Key::none, true, 1.0f, false, true },
        Case { "StereoBypassedLevelMatch", 2, 0, false, false, Key::none, true, 0.8f, false, false },
        Case { "StereoLevelMatchKeySectionsDenormalsFlushed", 2, 0, false, true, Key::none, true, 0.7f, false, true, true },
        Case { "DualKeyFallsSilentDenormalsFlushed", 2, 1, true, true, Key::fallsSilent, false, 1.0f, false, true, true }),
    [] (const testing::TestParamInfo<Case>& info) { return std::string (info.param.name); });

// A fresh engine rests once its first block has taken in the key filter's
// output, so silence from the start skips from the second block on.
TEST (SilenceSkip, AFreshEngineRestsAfterItsFirstBlock)
{
    for (int channels : { 2, 1 })
    {
        auto engine = makeEngine (fs, channels, block, [] (CompressorEngine& e) { e.keySettings = busyKeyFilter(); });
        run (*engine, Stereo { std::vector<float> (block), std::vector<float> (block) }, block);
        EXPECT_TRUE (probe (*engine).skipsSilence()) << channels << " channels";
    }
}
} // namespace

namespace
{
struct FadeInCase
{
    Case engine;
    double programmeBefore; // seconds of programme before the silence
    double silence;         // seconds
    bool engineRests;       // the engine comes to rest in the silence
};

std::ostream& operator<< (std::ostream& out, const FadeInCase& c)
{
    return out << c.engine.name;
}

class SilenceFadeIn : public testing::TestWithParam<FadeInCase>
{
};

// After a silence, programme fades in exponentially from 1e-20 over half a
// second, in blocks of 32 through the engine and the Hushel stage: the skip
// is processing bit for bit all the way (output, meters, history, Level
// Match, the state that counts on); processing as before the rest threshold
// differs by the threshold's fade-in bound at most. A silence of three
// seconds after programme is too short for the engine with key sections to
// rest, four are enough in Dual L/R; from the start it rests at once.
TEST_P (SilenceFadeIn, SkippedSilenceIsProcessedSilenceUnderAFadeIn)
{
    const FadeInCase c = GetParam();
    Lockstep run (c.engine);
    run.programmeFor (c.programmeBefore);
    run.silenceFor (c.silence);
    EXPECT_EQ (run.hasRested(), c.engineRests) << c.engine.name << ": rest in the silence";
    run.fadeInFor (0.5, 1.0e-20);
    run.programmeFor (1.5);
    run.expectSameCountingState ("after the fade-in");
    EXPECT_LE (run.largestDifferenceFromProcessing(), fadeInBound) << c.engine.name;
}

INSTANTIATE_TEST_SUITE_P (
    KeySettingsAndModes, SilenceFadeIn,
    testing::Values (
        FadeInCase { { "StereoFromTheStart", 2, 0, false, false, Key::none, false, 1.0f, false, true, true, 32, true }, 0.0, 3.0, true },
        FadeInCase { { "StereoKeySections", 2, 0, false, true, Key::none, false, 1.0f, false, true, true, 32, true }, 1.0, 3.0, false },
        FadeInCase { { "DualKeySectionsKeyFallsSilent", 2, 1, false, true, Key::fallsSilent, false, 1.0f, false, true, true, 32, true },
                     2.0, 4.0, true },
        FadeInCase { { "MidSideKeyListen", 2, 2, false, true, Key::none, false, 1.0f, true, true, true, 32, true }, 2.0, 3.0, false },
        FadeInCase { { "MidSideLevelMatch", 2, 2, false, true, Key::none, true, 0.7f, false, true, true, 32, true }, 2.0, 3.0, false }),
    [] (const testing::TestParamInfo<FadeInCase>& info) { return std::string (info.param.engine.name); });
} // namespace
