// The Hushel stage measured from rendered sines: shelves, bell, filters,
// polarity, the untouched paths, clicks under automation and bad input.

#include "HushelStageProbe.h"
#include "engine/SampleMath.h"
#include "tools/common/Noise.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace
{
using samplemath::pi;

// Renders amplitude·sin(2π·hz·i/fs) as floats from phase zero. For example, 12000 Hz at 48 kHz
// gives four samples per cycle: 0, 0.25, about 0, then -0.25.
std::vector<float> sine (double hz, double fs, int samples, double amplitude = 0.25)
{
    std::vector<float> v ((size_t) samples);
    for (int i = 0; i < samples; ++i)
        v[(size_t) i] = (float) (amplitude * std::sin (2.0 * pi * hz * i / fs));
    return v;
}

// Runs a mono signal through the stage in blocks of `block` samples.
std::vector<float> run (HushelStage& stage, std::vector<float> signal, int block = 256)
{
    // The signal comes in by value and is processed in place, so the caller's vector is untouched.
    // The last block is shorter when the length is not a multiple of the block: 4800 samples in
    // blocks of 256 end with a block of 192.
    for (size_t start = 0; start < signal.size(); start += (size_t) block)
    {
        float* const channels[1] { signal.data() + start };
        stage.process (channels, (int) std::min ((size_t) block, signal.size() - start));
    }
    return signal;
}

// Settings are applied first, and then the rate and channel count. Every test builds its stage
// this way unless it sets the order itself.
HushelStage preparedStage (const HushelSettings& settings, double fs, int channels = 1)
{
    HushelStage stage;
    stage.setSettings (settings);
    stage.prepare (fs, channels);
    return stage;
}

// The amplitude of the component at `hz` over the last whole cycles of the
// signal's second half, where the filters have settled.
double amplitudeAt (const std::vector<float>& v, double hz, double fs)
{
    // The window is the largest whole number of periods that fits in the second half, and it ends
    // on the last sample. For example, 48000 samples at 1000 Hz give a period of 48, 500 cycles, a
    // length of 24000 and a start of 24000. A period that is not a whole number of samples makes
    // the window whole cycles only up to rounding.
    const double period = fs / hz;
    const int cycles = (int) std::floor ((double) v.size() / 2.0 / period);
    const int length = (int) std::lround (cycles * period);
    const int start = (int) v.size() - length;
    double re = 0.0, im = 0.0;
    for (int i = start; i < (int) v.size(); ++i)
    {
        const double phase = 2.0 * pi * hz * i / fs;
        re += v[(size_t) i] * std::cos (phase);
        im += v[(size_t) i] * std::sin (phase);
    }
    // For a sine of amplitude A, the sums over whole cycles have magnitude A·length/2, so 2/length
    // scales the correlation back to the peak amplitude.
    return 2.0 * std::hypot (re, im) / length;
}

// The stage's gain in dB for a sine at `hz`, measured from its output.
double measuredGainDb (const HushelSettings& settings, double hz, double fs)
{
    auto stage = preparedStage (settings, fs);
    // The signal is at least one second long, or forty cycles for low tones. At 4 Hz and 48 kHz
    // that is 480000 samples, so the measured half still holds twenty cycles.
    const int samples = (int) std::max (fs, 40.0 * fs / hz);
    const auto in = sine (hz, fs, samples);
    const auto out = run (stage, in);
    // Input and output are measured over the same window, so the ratio compares like with like
    // rather than comparing against the nominal 0.25.
    return 20.0 * std::log10 (amplitudeAt (out, hz, fs) / amplitudeAt (in, hz, fs));
}

// The section in, every band and filter off.
HushelSettings sectionIn()
{
    // The one-band helpers below start from this, so each response case isolates a single band or
    // filter.
    HushelSettings s;
    s.on = true;
    return s;
}

HushelSettings highShelf (double hz, double db) { auto s = sectionIn(); s.highShelfHz = hz; s.highShelfDb = db; return s; }
HushelSettings lowShelf (double hz, double db) { auto s = sectionIn(); s.lowShelfHz = hz; s.lowShelfDb = db; return s; }
HushelSettings bell (double hz, double db, bool narrow) { auto s = sectionIn(); s.midHz = hz; s.midDb = db; s.narrowMid = narrow; return s; }
HushelSettings highPass (double hz) { auto s = sectionIn(); s.highPassHz = hz; return s; }
HushelSettings lowPass (double hz) { auto s = sectionIn(); s.lowPassHz = hz; return s; }

// Every band and filter set.
HushelSettings everySection()
{
    HushelSettings s = highShelf (12000.0, 8.0);
    s.lowShelfHz = 60.0;
    s.lowShelfDb = -6.0;
    s.midHz = 700.0;
    s.midDb = 4.0;
    s.highPassHz = 70.0;
    s.lowPassHz = 8000.0;
    return s;
}

// Finds the largest absolute difference between neighbouring samples, which is the measure of a
// click. It is 0 for fewer than two samples.
double maxStep (const std::vector<float>& v)
{
    double step = 0.0;
    for (size_t i = 1; i < v.size(); ++i)
        step = std::max (step, (double) std::abs (v[i] - v[i - 1]));
    return step;
}
} // namespace

TEST (HushelStage, ResponsesMeasuredFromSinesMatchEachSectionsDesign)
{
    struct Case
    {
        const char* name;
        HushelSettings settings;
        double fs, hz, expectedDb, toleranceDb;
    };
    // The filter figures are those of a second-order Butterworth response. One octave below a
    // high-pass corner, |H|² = (1/16)/(1+1/16) = 1/17, which is -12.30 dB. Two octaves below it is
    // 1/257, which is -24.10 dB. The shelves expect half their gain at the corner and their full
    // gain far past it.
    const Case cases[] = {
        { "high shelf 10 kHz +10, corner", highShelf (10000.0, 10.0), 48000.0, 10000.0, 5.0, 0.2 },
        { "high shelf 10 kHz +10, far past", highShelf (10000.0, 10.0), 48000.0, 23000.0, 10.0, 0.3 },
        { "high shelf 10 kHz -10, corner", highShelf (10000.0, -10.0), 48000.0, 10000.0, -5.0, 0.2 },
        { "high shelf 10 kHz -10, far past", highShelf (10000.0, -10.0), 48000.0, 23000.0, -10.0, 0.3 },
        { "high shelf 10 kHz +10, far below", highShelf (10000.0, 10.0), 48000.0, 300.0, 0.0, 0.1 },
        { "high shelf 12 kHz +10, corner", highShelf (12000.0, 10.0), 48000.0, 12000.0, 5.0, 0.2 },
        { "high shelf 16 kHz +10, corner", highShelf (16000.0, 10.0), 96000.0, 16000.0, 5.0, 0.2 },
        { "high shelf 16 kHz -10, far past", highShelf (16000.0, -10.0), 96000.0, 46000.0, -10.0, 0.3 },
        { "low shelf 35 Hz +10, corner", lowShelf (35.0, 10.0), 48000.0, 35.0, 5.0, 0.2 },
        { "low shelf 35 Hz +10, far below", lowShelf (35.0, 10.0), 48000.0, 4.0, 10.0, 0.3 },
        { "low shelf 220 Hz -10, corner", lowShelf (220.0, -10.0), 48000.0, 220.0, -5.0, 0.2 },
        { "low shelf 220 Hz -10, far below", lowShelf (220.0, -10.0), 48000.0, 20.0, -10.0, 0.3 },
        { "low shelf 220 Hz +10, far above", lowShelf (220.0, 10.0), 48000.0, 8000.0, 0.0, 0.1 },
        { "bell 1.6 kHz +10 narrow, centre", bell (1600.0, 10.0, true), 48000.0, 1600.0, 10.0, 0.1 },
        { "bell 1.6 kHz -10 broad, centre", bell (1600.0, -10.0, false), 48000.0, 1600.0, -10.0, 0.1 },
        { "bell 360 Hz +6 broad, centre", bell (360.0, 6.0, false), 48000.0, 360.0, 6.0, 0.1 },
        { "bell 7.2 kHz -4 narrow, centre", bell (7200.0, -4.0, true), 48000.0, 7200.0, -4.0, 0.1 },
        { "high-pass 45 Hz, corner", highPass (45.0), 48000.0, 45.0, -3.01, 0.1 },
        { "high-pass 360 Hz, corner", highPass (360.0), 48000.0, 360.0, -3.01, 0.1 },
        { "high-pass 160 Hz, one octave below", highPass (160.0), 48000.0, 80.0, -12.30, 0.2 },
        { "high-pass 160 Hz, two octaves below", highPass (160.0), 48000.0, 40.0, -24.10, 0.3 },
        { "high-pass 70 Hz, far above", highPass (70.0), 48000.0, 5000.0, 0.0, 0.05 },
        { "low-pass 6 kHz, corner", lowPass (6000.0), 48000.0, 6000.0, -3.01, 0.1 },
        { "low-pass 18 kHz, corner", lowPass (18000.0), 48000.0, 18000.0, -3.01, 0.1 },
        { "low-pass 10 kHz, corner at 96 kHz", lowPass (10000.0), 96000.0, 10000.0, -3.01, 0.1 },
        { "low-pass 6 kHz, one octave above at 192 kHz", lowPass (6000.0), 192000.0, 12000.0, -12.30, 0.3 },
        { "low-pass 14 kHz, far below", lowPass (14000.0), 48000.0, 200.0, 0.0, 0.05 },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (measuredGainDb (c.settings, c.hz, c.fs), c.expectedDb, c.toleranceDb) << c.name;
}

TEST (HushelStage, FiltersFallTwelveDecibelsPerOctave)
{
    struct Case
    {
        const char* name;
        HushelSettings settings;
        double fs, nearHz, farHz;
    };
    const Case cases[] = {
        { "high-pass 160 Hz", highPass (160.0), 48000.0, 40.0, 20.0 },
        { "high-pass 360 Hz", highPass (360.0), 48000.0, 90.0, 45.0 },
        { "low-pass 6 kHz", lowPass (6000.0), 192000.0, 12000.0, 24000.0 },
    };
    for (const auto& c : cases)
    {
        // The gain at the near frequency minus the gain an octave further out. For the 160 Hz
        // high-pass, 40 Hz gives -24.10 dB and 20 Hz gives 10·log10(1/4097) = -36.12 dB, a
        // difference of 12.02 dB.
        const double perOctave = measuredGainDb (c.settings, c.nearHz, c.fs) - measuredGainDb (c.settings, c.farHz, c.fs);
        EXPECT_NEAR (perOctave, 12.0, 0.6) << c.name;
    }
}

TEST (HushelStage, HiQNarrowsTheBell)
{
    for (const double db : { 10.0, -10.0 })
    {
        // Measured one octave above the centre. The narrow bell must sit at least 2 dB closer to 0
        // dB than the broad one, for boost and cut alike.
        const double narrow = measuredGainDb (bell (1600.0, db, true), 3200.0, 48000.0);
        const double broad = measuredGainDb (bell (1600.0, db, false), 3200.0, 48000.0);
        EXPECT_LT (std::abs (narrow), std::abs (broad) - 2.0) << db;
    }
}

TEST (HushelStage, UntouchedPathsPassTheBlockBitForBit)
{
    struct Case
    {
        const char* name;
        HushelSettings settings;
        double fs;
    };
    const HushelSettings everything = everySection();

    // Every band and filter stays set while only the section switch is off.
    HushelSettings out = everything;
    out.on = false;
    HushelSettings flat = everything;
    // All band gains are 0 dB and the filters are switched out, while their frequencies stay set.
    flat.highShelfDb = flat.lowShelfDb = flat.midDb = 0.0;
    flat.filtersIn = false;
    HushelSettings bandsOut = flat;
    // A shelf gain is set but the bands are switched out, so only the switch keeps the path
    // untouched.
    bandsOut.highShelfDb = 8.0;
    bandsOut.bandsIn = false;
    // At 32 kHz, 0.45 of the rate is 14400 Hz, so both the 16 kHz shelf and the 18 kHz low-pass
    // sit above it.
    HushelSettings aboveCorners = highShelf (16000.0, 8.0);
    aboveCorners.lowPassHz = 18000.0;

    const Case cases[] = {
        { "every section off", sectionIn(), 48000.0 },
        { "section out, every section set", out, 48000.0 },
        { "bands flat, filters out", flat, 48000.0 },
        { "bands switched out", bandsOut, 48000.0 },
        { "corners at or above 0.45 of the rate", aboveCorners, 32000.0 },
    };
    // The tone is rendered for 48 kHz even in the 32 kHz case. The stage only sees samples, so the
    // bit-for-bit check does not depend on the rate the tone was rendered for.
    const auto in = sine (997.0, 48000.0, 4000);
    for (const auto& c : cases)
    {
        auto stage = preparedStage (c.settings, c.fs);
        // Comparing float vectors checks every sample for exact equality.
        EXPECT_EQ (run (stage, in), in) << c.name;
    }
}

TEST (HushelStage, SwitchedOutFadesToTheExactInput)
{
    auto stage = preparedStage (highShelf (10000.0, 10.0), 48000.0);
    const auto in = sine (9000.0, 48000.0, 4800);
    // The boosted shelf runs first so its filters hold state. The output of this run is discarded.
    run (stage, in);
    HushelSettings off = highShelf (10000.0, 10.0);
    off.on = false;
    stage.setSettings (off);
    // After the switch the stage runs in blocks of 64. Only the samples from 512 on must equal the
    // input, so the fade may take up to 512 samples, about 10.7 ms at 48 kHz.
    const auto out = run (stage, in, 64);
    const std::vector<float> afterFade (out.begin() + 512, out.end());
    EXPECT_EQ (afterFade, std::vector<float> (in.begin() + 512, in.end()));
}

TEST (HushelStage, PhaseInvertsTheOutputExactly)
{
    HushelSettings s = highShelf (12000.0, 6.0);
    s.midHz = 3200.0;
    s.midDb = -3.0;
    s.highPassHz = 45.0;
    HushelSettings inverted = s;
    inverted.invert = true;
    // Only the phase flag is set, with every band and filter off, so the output must be the exact
    // negation of the input.
    HushelSettings onlyInverted = sectionIn();
    onlyInverted.invert = true;

    const auto in = sine (4100.0, 48000.0, 3000);
    auto normalStage = preparedStage (s, 48000.0);
    auto invertedStage = preparedStage (inverted, 48000.0);
    auto plainStage = preparedStage (onlyInverted, 48000.0);
    const auto normal = run (normalStage, in);
    const auto flipped = run (invertedStage, in);
    const auto plain = run (plainStage, in);
    for (size_t i = 0; i < in.size(); ++i)
    {
        // Negating a float is exact, so flipped output must equal negated output bit for bit. The
        // check stops at the first index that differs.
        ASSERT_EQ (flipped[i], -normal[i]) << i;
        ASSERT_EQ (plain[i], -in[i]) << i;
    }
}

TEST (HushelStage, OutputDoesNotDependOnTheBlockSize)
{
    HushelSettings s = lowShelf (110.0, 7.0);
    s.midHz = 1600.0;
    s.midDb = 5.0;
    s.lowPassHz = 10000.0;
    // A second setting moves the bell and flips the phase halfway through the signal. Whatever the
    // stage does in answer to a change is therefore checked against block size too.
    HushelSettings later = s;
    later.midHz = 4800.0;
    later.invert = true;

    const auto in = sine (1500.0, 48000.0, 12288);
    std::vector<float> reference;
    // Block size 1 runs first, so the reference is the sample-by-sample output.
    for (const int block : { 1, 64, 512, 4096 })
    {
        auto stage = preparedStage (s, 48000.0);
        // The split at 4096 and the remaining 8192 samples are multiples of every block size
        // tried, so the settings change lands on a block edge in every run.
        std::vector<float> first (in.begin(), in.begin() + 4096), second (in.begin() + 4096, in.end());
        auto out = run (stage, first, block);
        stage.setSettings (later);
        const auto rest = run (stage, second, block);
        out.insert (out.end(), rest.begin(), rest.end());
        if (reference.empty())
            reference = out;
        EXPECT_EQ (out, reference) << block;
    }
}

TEST (HushelStage, MonoRunsTheSameFiltersAsEachStereoChannel)
{
    HushelSettings s = highShelf (10000.0, -6.0);
    s.highPassHz = 160.0;
    s.midHz = 700.0;
    s.midDb = 9.0;
    const auto in = sine (640.0, 48000.0, 2048);

    auto mono = preparedStage (s, 48000.0, 1);
    const auto monoOut = run (mono, in);

    auto stereo = preparedStage (s, 48000.0, 2);
    std::vector<float> left = in, right = in;
    float* const pair[2] { left.data(), right.data() };
    stereo.process (pair, (int) in.size());

    auto shared = preparedStage (s, 48000.0, 2);
    std::vector<float> one = in;
    // One buffer is passed as both channels. The result can only equal the mono output if the
    // aliased samples are not filtered twice.
    float* const twice[2] { one.data(), one.data() };
    shared.process (twice, (int) in.size());

    EXPECT_EQ (left, monoOut);
    EXPECT_EQ (right, monoOut);
    EXPECT_EQ (one, monoOut);
}

TEST (HushelStage, ANewRateRedesignsEverySection)
{
    auto stage = preparedStage (highPass (160.0), 48000.0);
    // The stage is prepared at 48 kHz and then again at 96 kHz. The 160 Hz corner must still read
    // -3.01 dB at the new rate, which needs coefficients designed for 96 kHz.
    stage.prepare (96000.0, 1);
    const auto in = sine (160.0, 96000.0, 96000);
    const auto out = run (stage, in);
    EXPECT_NEAR (20.0 * std::log10 (amplitudeAt (out, 160.0, 96000.0) / amplitudeAt (in, 160.0, 96000.0)), -3.01, 0.1);
}

// Every control changed at random, on every block, with blocks of 1 to 200
// samples so that changes land anywhere: the output never steps further from
// one sample to the next than the loudest steady setting's own signal does.
TEST (HushelStage, StormedControlsMakeNoClicks)
{
    constexpr double fs = 48000.0;
    // Four seconds of a 110 Hz tone at amplitude 0.2.
    const auto in = sine (110.0, fs, (int) fs * 4, 0.2);

    // The tone's own largest step at the strongest boost of all five sections.
    const double steadyBound = 0.2 * std::pow (10.0, 20.0 / 20.0) * 2.0 * pi * 110.0 / fs;

    Noise noise (2024u);
    // Drops the lowest eight bits of each noise value and reduces the rest modulo range, giving a
    // value from 0 to range-1.
    const auto next = [&noise] (int range) { return (int) ((noise.next() >> 8) % (std::uint32_t) range); };
    const double highs[] = { 0.0, 16000.0, 12000.0, 10000.0 };
    const double mids[] = { 0.0, 360.0, 700.0, 1600.0, 3200.0, 4800.0, 7200.0 };
    const double lows[] = { 0.0, 35.0, 60.0, 110.0, 220.0 };
    const double highPasses[] = { 0.0, 45.0, 70.0, 160.0, 360.0 };
    const double lowPasses[] = { 6000.0, 8000.0, 10000.0, 14000.0, 18000.0, 0.0 };

    HushelStage stage;
    stage.prepare (fs, 1);
    std::vector<float> out = in;
    for (size_t start = 0; start < out.size();)
    {
        HushelSettings s;
        // The section is on in about seven blocks of eight. The bands and filters below are each
        // in for about five blocks of six.
        s.on = next (8) != 0;
        s.invert = next (2) == 1;
        s.bandsIn = next (6) != 0;
        s.filtersIn = next (6) != 0;
        s.highShelfHz = highs[next (4)];
        // next(201) gives 0 to 200, so the gains run from -10 to +10 dB in steps of 0.1 dB.
        s.highShelfDb = next (201) * 0.1 - 10.0;
        s.midHz = mids[next (7)];
        s.midDb = next (201) * 0.1 - 10.0;
        s.narrowMid = next (2) == 1;
        s.lowShelfHz = lows[next (5)];
        s.lowShelfDb = next (201) * 0.1 - 10.0;
        s.highPassHz = highPasses[next (5)];
        s.lowPassHz = lowPasses[next (6)];
        stage.setSettings (s);

        // Each block is 1 to 200 samples long and is cut short at the end of the signal.
        const int n = (int) std::min ((size_t) (1 + next (200)), out.size() - start);
        float* const channels[1] { out.data() + start };
        stage.process (channels, n);
        start += (size_t) n;
    }
    // The bound works out to 0.2·10·2π·110/48000 ≈ 0.0288, the largest step of the tone raised by
    // 20 dB.
    EXPECT_LT (maxStep (out), steadyBound);

    // A hard switch of the same tone, for scale: what the bound rules out.
    std::vector<float> flipped = in;
    // The tone is negated from sample 1000 on. It is about 0.193 there, so the step is about
    // 0.387, far above the bound.
    std::transform (flipped.begin() + 1000, flipped.end(), flipped.begin() + 1000, [] (float x) { return -x; });
    EXPECT_GT (maxStep (flipped), steadyBound);
}

TEST (HushelStage, NonFiniteAndHugeSamplesEnterTheFiltersAsSilence)
{
    HushelSettings s = lowShelf (35.0, 10.0);
    s.highShelfHz = 10000.0;
    s.highShelfDb = 10.0;
    s.midHz = 3200.0;
    s.midDb = 10.0;
    s.highPassHz = 45.0;
    s.lowPassHz = 18000.0;

    auto bad = sine (250.0, 48000.0, 4800);
    auto silenced = bad;
    // Each spoiler, whether finite or not, is expected to act exactly like a zero sample.
    const float spoilers[] = { std::nanf (""), INFINITY, -INFINITY, 1.0e30f, 10000.0f, -3.0e38f };
    for (size_t k = 0; k < std::size (spoilers); ++k)
    {
        // This puts the spoilers at 300, 911, 1522, 2133, 2744 and 3355, all inside the 4800
        // samples.
        const size_t at = 300 + k * 611;
        bad[at] = spoilers[k];
        silenced[at] = 0.0f;
    }
    auto badStage = preparedStage (s, 48000.0);
    auto cleanStage = preparedStage (s, 48000.0);
    // Blocks of 100 samples put each spoiler in a different block.
    const auto out = run (badStage, bad, 100);
    EXPECT_EQ (out, run (cleanStage, silenced, 100));
    // Beyond matching the silenced run, no output sample may be NaN or infinite.
    EXPECT_TRUE (std::all_of (out.begin(), out.end(), [] (float x) { return std::isfinite (x); }));
}

// A silent block skipped at rest gives what processing it gives (the rest
// threshold applied to both), bit for bit, and stays within the threshold's
// bound of processing it as before; settings changed in the silence (PHASE
// both ways, ON off and on again, a band) are followed as if processed.
TEST (HushelStage, SkippedSilenceIsProcessedSilence)
{
    constexpr double fs = 48000.0;
    constexpr int block = 480;
    HushelSettings s = everySection();
    const auto band = [] (HushelSettings& h) { h.midDb = -3.0; };
    const auto phase = [] (HushelSettings& h) { h.invert = ! h.invert; };
    const auto onOff = [] (HushelSettings& h) { h.on = ! h.on; };
    // The phase is flipped twice and the section is switched off and on again, so each pair
    // returns to the setting before it. The band change comes last.
    const std::vector<void (*) (HushelSettings&)> changes { phase, phase, onOff, onOff, band };

    // Skipping, processing with the rest threshold, processing without it.
    HushelStage stages[3];
    for (auto& stage : stages)
        stage = preparedStage (s, fs, 2);
    const auto left = sine (330.0, fs, (int) fs), right = sine (5100.0, fs, (int) fs, 0.4);
    double largestDifference = 0.0;
    int blocks = 0;
    const auto step = [&] (bool silent) {
        std::vector<float> out[3][2];
        for (int k = 0; k < 3; ++k)
        {
            // fs/block is 100, so start cycles through offsets 0 to 98 blocks. The largest start,
            // 47040, still leaves a whole block inside the 48000-sample tone.
            const size_t start = (size_t) (blocks % (int) (fs / block - 1)) * block;
            for (int c = 0; c < 2; ++c)
            {
                const auto& in = c == 0 ? left : right;
                out[k][c] = silent ? std::vector<float> (block, 0.0f)
                                   : std::vector<float> (in.begin() + (long) start, in.begin() + (long) start + block);
            }
            float* const channels[2] { out[k][0].data(), out[k][1].data() };
            // The two reference stages differ only in withRestFlush: stage 1 processes with the
            // flush and stage 2 without it.
            if (k == 0)
                stages[k].process (channels, block);
            else
                HushelStageProbe::processInFull (stages[k], channels, block, k == 1);
        }
        for (int c = 0; c < 2; ++c)
        {
            // memcmp compares raw bits, so it also tells -0.0 from 0.0, which float equality would
            // let pass.
            ASSERT_EQ (std::memcmp (out[0][c].data(), out[1][c].data(), block * sizeof (float)), 0) << "block " << blocks;
            for (int i = 0; i < block; ++i)
                largestDifference = std::max (largestDifference, std::abs ((double) out[0][c][(size_t) i] - out[2][c][(size_t) i]));
        }
        ++blocks;
    };
    const auto runFor = [&] (double seconds, bool silent) {
        // At 480 samples a block, 1 s is 100 blocks, 0.1 s is 10 blocks and 3 s is 300 blocks.
        for (int b = 0; b < (int) (seconds * fs / block); ++b)
            step (silent);
    };

    runFor (1.0, false);
    // A short silence and a long one come between stretches of tone before the settings changes
    // begin.
    runFor (0.1, true);
    runFor (0.5, false);
    runFor (3.0, true);
    for (const auto change : changes)
    {
        change (s);
        for (auto& stage : stages)
            stage.setSettings (s);
        runFor (1.0, true);
    }
    runFor (1.0, false);
    // The skipping stage may stray from full processing without the flush by at most 1e-9 in any
    // sample.
    EXPECT_LE (largestDifference, 1.0e-9);
}
