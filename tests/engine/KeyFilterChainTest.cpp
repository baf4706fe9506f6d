// The key filter chain: each section's response, its fades, glides and
// crossfades, the external key, guarded input and the curve's magnitude.
#include "engine/KeyFilterChain.h"
#include "engine/SampleMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <vector>

namespace
{
using samplemath::pi;
constexpr double fs = 48000.0;
// 480 samples is 10 ms at 48 kHz.
constexpr int blockSize = 480;

KeyFilterChain makeChain (const KeyFilterSettings& s, double sampleRate = fs)
{
    KeyFilterChain chain;
    chain.prepare (sampleRate, blockSize);
    // The setting is applied unsmoothed, which a later test shows puts every ramp at its target.
    // Each chain then starts from reset.
    chain.setSettings (s, false);
    chain.reset();
    return chain;
}

// Runs a mono signal through the chain in blocks and returns its output (the
// input itself while the chain reports that it is inactive).
std::vector<float> run (KeyFilterChain& chain, const std::vector<float>& input,
                        const std::vector<float>* key = nullptr)
{
    std::vector<float> out (input.size());
    for (size_t start = 0; start < input.size(); start += blockSize)
    {
        // The last block is cut short when the input is not a multiple of blockSize.
        const int n = (int) std::min<size_t> (blockSize, input.size() - start);
        const float* in[1] { input.data() + start };
        const float* k = key != nullptr ? key->data() + start : nullptr;
        // The same key pointer fills both key slots, although only one channel is processed.
        const float* keys[2] { k, k };
        // A null result means the chain is inactive, and the input then stands as the output.
        float* const* result = chain.process (in, key != nullptr ? keys : nullptr, 1, n);
        for (int i = 0; i < n; ++i)
            out[start + (size_t) i] = result != nullptr ? result[0][i] : input[start + (size_t) i];
    }
    return out;
}

std::vector<float> sine (double hz, int samples, double amplitude = 0.5)
{
    std::vector<float> s ((size_t) samples);
    for (int i = 0; i < samples; ++i)
        s[(size_t) i] = (float) (amplitude * std::sin (2.0 * pi * hz * i / fs));
    return s;
}

// Amplitude of the hz component over the last `span` samples, found by
// correlating with a complex exponential over a whole number of cycles.
double amplitudeAt (const std::vector<float>& x, double hz, int span)
{
    // For span 24000 at 1000 Hz this gives 500 cycles and a length of 24000 samples, ending on the
    // last sample.
    const int cycles = (int) std::floor (span * hz / fs);
    const int length = (int) std::lround (cycles * fs / hz);
    std::complex<double> acc;
    const size_t begin = x.size() - (size_t) length;
    for (int i = 0; i < length; ++i)
        acc += (double) x[begin + (size_t) i] * std::polar (1.0, -2.0 * pi * hz * (double) (begin + (size_t) i) / fs);
    return 2.0 * std::abs (acc) / length;
}

double measuredGainDb (const KeyFilterSettings& s, double hz)
{
    auto chain = makeChain (s);
    const auto out = run (chain, sine (hz, 48000));
    // One second of tone with only the second half measured, against the 0.5 amplitude that sine()
    // uses by default.
    return 20.0 * std::log10 (amplitudeAt (out, hz, 24000) / 0.5);
}

// Counts the steps of a double ramp from 0 to 1, exactly as the chain steps it.
int rampSteps (double step)
{
    int steps = 0;
    // The loop counts additions until v reaches 1. The min keeps the last step from overshooting.
    for (double v = 0.0; v < 1.0; ++steps)
        v = std::min (1.0, v + step);
    return steps;
}

struct DesignCase
{
    const char* name;
    KeyFilterSettings settings;
    double hz;
    double expectedDb;
};

KeyFilterSettings highPass (double hz, int slope)
{
    KeyFilterSettings s;
    s.highPassHz = hz;
    s.highPassSlope = slope;
    return s;
}

KeyFilterSettings lowPass (double hz, int slope)
{
    KeyFilterSettings s;
    s.lowPassOn = true;
    s.lowPassHz = hz;
    s.lowPassSlope = slope;
    return s;
}

KeyFilterSettings lowShelf (double hz, double db)
{
    KeyFilterSettings s;
    s.lowShelfOn = true;
    s.lowShelfHz = hz;
    s.lowShelfDb = db;
    return s;
}

KeyFilterSettings highShelf (double hz, double db)
{
    KeyFilterSettings s;
    s.highShelfOn = true;
    s.highShelfHz = hz;
    s.highShelfDb = db;
    return s;
}

KeyFilterSettings bell (double hz, double db, double q)
{
    KeyFilterSettings s;
    s.bellOn = true;
    s.bellHz = hz;
    s.bellDb = db;
    s.bellQ = q;
    return s;
}

KeyFilterSettings emphasis (double db)
{
    KeyFilterSettings s;
    s.emphasisDb = db;
    return s;
}
} // namespace

// Butterworth passes (first-order, second-order and two cascaded biquads) are
// 3.01 dB down at the cutoff; a cookbook shelf with slope 1 reaches half its
// gain at the corner; a bell reaches its full gain at the centre.
TEST (KeyFilterChain, SectionsMeasureAsDesignedAtTheirCharacteristicFrequency)
{
    // The half-power level, about -3.0103 dB.
    const double halfPower = -10.0 * std::log10 (2.0);
    const DesignCase cases[] {
        { "high-pass 6", highPass (200.0, 6), 200.0, halfPower },
        { "high-pass 12", highPass (200.0, 12), 200.0, halfPower },
        { "high-pass 24", highPass (200.0, 24), 200.0, halfPower },
        { "high-pass 24 stopband", highPass (800.0, 24), 100.0, -72.25 },
        { "low-pass 6", lowPass (2000.0, 6), 2000.0, halfPower },
        { "low-pass 12", lowPass (2000.0, 12), 2000.0, halfPower },
        { "low-pass 24", lowPass (2000.0, 24), 2000.0, halfPower },
        { "low shelf", lowShelf (200.0, 12.0), 200.0, 6.0 },
        { "low shelf plateau", lowShelf (200.0, 12.0), 20.0, 12.0 },
        { "high shelf", highShelf (5000.0, -10.0), 5000.0, -5.0 },
        { "bell", bell (1000.0, 9.0, 2.0), 1000.0, 9.0 },
        { "emphasis", emphasis (8.0), 1500.0, 4.0 },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (measuredGainDb (c.settings, c.hz), c.expectedDb, c.expectedDb < -40.0 ? 0.3 : 0.02) << c.name;
}

TEST (KeyFilterChain, DefaultSettingsLeaveTheChainInactive)
{
    auto chain = makeChain ({});
    const auto input = sine (1000.0, 256);
    const float* in[1] { input.data() };
    EXPECT_EQ (chain.process (in, nullptr, 1, 256), nullptr);
    // A buffer still at zero shows that nothing was written to it.
    for (float v : chain.buffers[0])
        EXPECT_EQ (v, 0.0f);
}

TEST (KeyFilterChain, SwitchingTheHighPassOnFadesChainAndSectionInOverFiftyMilliseconds)
{
    auto chain = makeChain ({});
    chain.setSettings (highPass (300.0, 24), true);
    // The step is 1/2400, so the count is 2400, or 2401 if rounding leaves v just under 1.
    const int steps = rampSteps (1.0 / (0.05 * fs));
    EXPECT_GE (steps, 2400);
    EXPECT_LE (steps, 2401);

    const auto input = sine (100.0, steps + 4800);
    // One sample short of the ramp, so both mixes must still be below 1. The single sample after
    // it must bring them to exactly 1.
    std::vector<float> head (input.begin(), input.begin() + steps - 1);
    run (chain, head);
    EXPECT_LT (chain.chainMix, 1.0);
    EXPECT_LT (chain.highPassMix, 1.0);
    std::vector<float> last (input.begin() + steps - 1, input.begin() + steps);
    run (chain, last);
    EXPECT_EQ (chain.chainMix, 1.0);
    EXPECT_EQ (chain.highPassMix, 1.0);

    // From then on the chain is the 24 dB high-pass alone.
    std::vector<float> tail (input.begin() + steps, input.end());
    const auto out = run (chain, tail);
    // The expected figure comes from a fresh chain that never faded, so the faded chain must match
    // it within 0.01 dB.
    const double expected = measuredGainDb (highPass (300.0, 24), 100.0);
    EXPECT_NEAR (20.0 * std::log10 (amplitudeAt (out, 100.0, 2400) / 0.5), expected, 0.01);
}

TEST (KeyFilterChain, SwitchingTheLastSectionOffFadesOutAndGoesInactive)
{
    auto chain = makeChain (highPass (300.0, 12));
    chain.setSettings ({}, true);
    // Switching the stage off leaves its cutoff at 1000 Hz rather than at the 300 Hz it ran at.
    EXPECT_EQ (chain.highPass.cutoff, 1000.0);

    const int steps = rampSteps (1.0 / (0.05 * fs));
    const auto input = sine (100.0, steps);
    const float* in[1] { input.data() };
    int processed = 0;
    while (processed < steps)
    {
        const int n = std::min (blockSize, steps - processed);
        const float* chunk[1] { in[0] + processed };
        // Every block of the fade must still return output.
        ASSERT_NE (chain.process (chunk, nullptr, 1, n), nullptr);
        processed += n;
    }
    EXPECT_EQ (chain.chainMix, 0.0);
    // Once chainMix has reached 0, the next call returns null.
    EXPECT_EQ (chain.process (in, nullptr, 1, 16), nullptr);
}

TEST (KeyFilterChain, SlopeChangeOfAnAudibleHighPassCrossfadesOverTwentyMilliseconds)
{
    auto chain = makeChain (highPass (300.0, 12));
    const auto input = sine (150.0, 9600);
    run (chain, std::vector<float> (input.begin(), input.begin() + 4800));

    // The reference: the running 12 dB design, and a 24 dB design from clear
    // states, blended by the crossfade position of each sample.
    PassFilter old = chain.highPass;
    PassFilter fresh = chain.highPass;
    fresh.setCutoff (300.0, 24, false);
    fresh.reset();

    chain.setSettings (highPass (300.0, 24), true);
    EXPECT_EQ (chain.highPass.crossfade, 0.0);
    const std::vector<float> tail (input.begin() + 4800, input.end());
    const auto out = run (chain, tail);

    // The crossfade steps 1/960 a sample, which is 20 ms at 48 kHz.
    const double step = 1.0 / (0.02 * fs);
    double position = 0.0;
    for (size_t i = 0; i < tail.size(); ++i)
    {
        // The position advances before it is used, so the first sample is already blended at
        // 1/960.
        position = std::min (1.0, position + step);
        const double a = old.processPair (ChannelPair { tail[i], 0.0 })[0];
        const double b = fresh.processPair (ChannelPair { tail[i], 0.0 })[0];
        // From the sample where the position reaches 1, only the new design's output is used.
        const double expected = position >= 1.0 ? b : a + (b - a) * position;
        ASSERT_EQ (out[i], (float) expected) << i;
    }
    EXPECT_EQ (chain.highPass.crossfade, 1.0);
}

TEST (KeyFilterChain, SlopeChangeOfASilentHighPassTakesEffectAtOnce)
{
    auto chain = makeChain ({});
    const int bank = chain.highPass.bank;
    // Brace initialisation sets only the first two members in declaration order. The rest keep
    // their defaults.
    chain.setSettings (KeyFilterSettings { 0.0, 24 }, true);
    // The bank stays the same and the crossfade is already 1, so no crossfade starts and the new
    // slope is in the current bank.
    EXPECT_EQ (chain.highPass.bank, bank);
    EXPECT_EQ (chain.highPass.crossfade, 1.0);
    EXPECT_EQ (chain.highPass.slope[bank], 24);
}

TEST (KeyFilterChain, UnknownSlopesCountAsSixDecibels)
{
    // An odd-order slope, zero, a negative slope and a steeper one must all behave exactly like
    // the 6 dB design, for both pass stages.
    for (int slope : { 18, 0, -12, 48 })
    {
        auto odd = makeChain (highPass (400.0, slope));
        auto six = makeChain (highPass (400.0, 6));
        EXPECT_EQ (odd.highPass.slope[odd.highPass.bank], 6) << slope;
        const auto input = sine (700.0, 1000);
        EXPECT_EQ (run (odd, input), run (six, input)) << slope;

        KeyFilterSettings lp = lowPass (3000.0, slope);
        auto oddLow = makeChain (lp);
        auto sixLow = makeChain (lowPass (3000.0, 6));
        EXPECT_EQ (run (oddLow, input), run (sixLow, input)) << slope;
    }
}

TEST (KeyFilterChain, BellFrequencyGlidesExponentiallyInOctaves)
{
    auto chain = makeChain (bell (1000.0, 6.0, 1.0));
    chain.setSettings (bell (2000.0, 6.0, 1.0), true);
    const double from = std::log2 (1000.0);
    const double to = std::log2 (2000.0);

    const auto input = sine (500.0, 480);
    for (int i = 1; i <= 480; ++i)
    {
        std::vector<float> one (1, input[(size_t) i - 1]);
        run (chain, one);
        const int glides = i / 16;
        // Every 16 samples, log2Hz moves a fraction glideCoefficient of the distance left. After g
        // steps, (1−c)^g of the octave remains.
        const double expected = to - (to - from) * std::pow (1.0 - chain.equaliser.glideCoefficient, glides);
        ASSERT_NEAR (chain.equaliser.log2Hz[1], expected, 1e-12) << i;
    }
    // Thirty glide steps of 16 samples make one 10 ms time constant.
    EXPECT_NEAR (chain.equaliser.log2Hz[1], to - std::exp (-1.0), 1e-12);
}

// Blocks in which no ramp moves still count towards the glide: a glide that
// starts after 21 steady samples takes its first step at sample 32, the next
// multiple of 16 since the chain was reset.
TEST (KeyFilterChain, SteadyBlocksKeepTheGlidesCount)
{
    auto chain = makeChain (bell (1000.0, 6.0, 1.0));
    const auto input = sine (500.0, 64);
    int done = 0;
    // Seven blocks of three samples take the count to 21 before the change.
    for (; done < 21; done += 3)
        run (chain, std::vector<float> (input.begin() + done, input.begin() + done + 3));

    chain.setSettings (bell (2000.0, 6.0, 1.0), true);
    const double from = chain.equaliser.log2Hz[1];
    while (chain.equaliser.log2Hz[1] == from && done < 64)
        run (chain, std::vector<float> (1, input[(size_t) done++]));
    EXPECT_EQ (done, 32);
}

TEST (KeyFilterChain, EmphasisGainIsClampedToTwelveDecibels)
{
    struct Case { double db; double expectedTarget; bool active; };
    // 20 dB is clamped to 12 dB. A negative gain becomes 0 dB and leaves the chain inactive, since
    // no other section is on.
    for (const Case c : { Case { 20.0, 12.0, true }, Case { 6.0, 6.0, true }, Case { -3.0, 0.0, false } })
    {
        auto chain = makeChain (emphasis (c.db));
        EXPECT_EQ (chain.emphasisTargetDb, c.expectedTarget) << c.db;
        EXPECT_EQ (chain.emphasisGainDb, c.expectedTarget) << c.db;
        const auto input = sine (1000.0, 64);
        const float* in[1] { input.data() };
        EXPECT_EQ (chain.process (in, nullptr, 1, 64) != nullptr, c.active) << c.db;
    }
    // The clamped 12 dB is also what a sine at 20 kHz measures.
    EXPECT_NEAR (measuredGainDb (emphasis (20.0), 20000.0), 12.0, 0.1);
}

TEST (KeyFilterChain, EmphasisGlidesOncePerCallAndReachesItsTargetInTenMilliseconds)
{
    auto chain = makeChain (emphasis (2.0));
    chain.setSettings (emphasis (10.0), true);
    const auto input = sine (1000.0, 480);
    const float* in[1] { input.data() };

    chain.process (in, nullptr, 1, 240);
    // 240 samples take the gain from 2 dB to 6 dB, half of the 8 dB distance. This fits a glide of
    // 8 dB over 480 samples, which is 10 ms.
    EXPECT_DOUBLE_EQ (chain.emphasisGainDb, 6.0);
    chain.process (in, nullptr, 1, 480);
    // A second call of 480 samples would carry the gain past 10 dB, and it is expected to stop
    // exactly there.
    EXPECT_EQ (chain.emphasisGainDb, 10.0);
}

TEST (KeyFilterChain, ExternalKeyWithoutAKeyInputFadesToSilence)
{
    KeyFilterSettings s;
    s.externalKey = true;
    auto chain = makeChain ({});
    chain.setSettings (s, true);
    const int steps = rampSteps (1.0 / (0.05 * fs));
    const auto input = sine (1000.0, steps + 480, 0.5);
    const auto out = run (chain, input);

    // During the 50 ms fade no sample may be louder than the input at the same index.
    for (size_t i = 100; i < (size_t) steps; i += 100)
        EXPECT_LT (std::abs (out[i]), std::abs (input[i]) + 1e-7f) << i;
    // From the end of the fade on, every sample must be exactly zero.
    for (size_t i = (size_t) steps; i < out.size(); ++i)
        ASSERT_EQ (out[i], 0.0f) << i;
}

TEST (KeyFilterChain, ExternalKeyReplacesTheInputAtItsOwnLevel)
{
    KeyFilterSettings s;
    s.externalKey = true;
    s.externalKeyDb = 6.0;
    auto chain = makeChain (s);
    const auto input = sine (1000.0, 960);
    auto key = sine (300.0, 960, 0.25);
    // A NaN and an over-range value in the key must each give a silent output sample.
    key[100] = std::numeric_limits<float>::quiet_NaN();
    key[200] = 20000.0f;
    const auto out = run (chain, input, &key);
    // About 1.995, the linear gain of +6 dB.
    const double gain = std::pow (10.0, 6.0 / 20.0);
    for (size_t i = 0; i < out.size(); ++i)
    {
        const bool bad = i == 100 || i == 200;
        const double x = input[i];
        // The crossfade at full mix, written as x plus the difference, so that float rounding
        // matches the chain's own arithmetic sample for sample.
        const double expected = bad ? 0.0 : x + (key[i] * gain - x);
        ASSERT_EQ (out[i], (float) expected) << i;
    }
}

TEST (KeyFilterChain, NonFiniteAndOverRangeInputEntersTheSectionsAsSilence)
{
    const float bad[] { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                        -std::numeric_limits<float>::infinity(), 12000.0f, -10000.0f };
    for (float value : bad)
    {
        KeyFilterSettings s = highPass (100.0, 24);
        s.bellOn = true;
        s.emphasisDb = 6.0;
        auto chain = makeChain (s);
        auto reference = makeChain (s);
        auto input = sine (440.0, 1000);
        auto clean = input;
        input[300] = value;
        clean[300] = 0.0f;
        EXPECT_EQ (run (chain, input), run (reference, clean)) << value;
    }
}

TEST (KeyFilterChain, DesignFrequenciesAreClampedBelowNyquist)
{
    const double rate = 32000.0;
    const auto clamped = makeChain (bell (16000.0, 6.0, 1.0), rate);
    // 15680 Hz is 0.49 of 32 kHz. A 16 kHz bell is expected to produce exactly the coefficients of
    // a 15680 Hz bell.
    const auto exact = makeChain (bell (15680.0, 6.0, 1.0), rate);
    EXPECT_EQ (clamped.equaliser.bell.b0, exact.equaliser.bell.b0);
    EXPECT_EQ (clamped.equaliser.bell.a1, exact.equaliser.bell.a1);
    EXPECT_EQ (clamped.equaliser.bell.a2, exact.equaliser.bell.a2);

    const auto low = makeChain (lowShelf (1.0, 6.0), rate);
    // The low end is clamped too: a 1 Hz shelf must be designed as a 5 Hz shelf.
    const auto five = makeChain (lowShelf (5.0, 6.0), rate);
    EXPECT_EQ (low.equaliser.lowShelf.b1, five.equaliser.lowShelf.b1);
}

TEST (KeyFilterChain, StereoChannelsAreFilteredIndependently)
{
    auto chain = makeChain (highPass (500.0, 12));
    auto mono = makeChain (highPass (500.0, 12));
    const auto left = sine (200.0, 480);
    const auto right = sine (3000.0, 480);
    const float* in[2] { left.data(), right.data() };
    float* const* out = chain.process (in, nullptr, 2, 480);
    ASSERT_NE (out, nullptr);
    // The right channel must come out as if it had been run alone, whatever the left channel
    // holds.
    const auto monoRight = run (mono, right);
    for (int i = 0; i < 480; ++i)
        ASSERT_EQ (out[1][i], monoRight[(size_t) i]);
}

namespace
{
// The stereo output of a chain over blocks of both channels, with a stereo
// key: blocks of 77 samples, so that a block ends inside a chunk of the
// steady path.
std::vector<float> runStereo (KeyFilterChain& chain, const std::vector<float>& left, const std::vector<float>& right,
                              const std::vector<float>& key)
{
    // 2000 samples make 25 blocks of 77 and a last block of 75.
    constexpr size_t stereoBlock = 77;
    std::vector<float> out;
    for (size_t start = 0; start < left.size(); start += stereoBlock)
    {
        const int n = (int) std::min<size_t> (stereoBlock, left.size() - start);
        const float* in[2] { left.data() + start, right.data() + start };
        // The left key slot reads the key signal, and the right key slot reads the right input
        // itself.
        const float* keys[2] { key.data() + start, right.data() + start };
        // Every case turns on the shelves, bell and emphasis, so the result is used without a null
        // check.
        float* const* result = chain.process (in, keys, 2, n);
        for (int c = 0; c < 2; ++c)
            out.insert (out.end(), result[c], result[c] + n);
    }
    return out;
}

// Every section state of the chain, both banks of each pass stage included:
// the doubles the float output rounds away.
std::vector<double> sectionStates (const KeyFilterChain& chain)
{
    std::vector<double> states;
    const auto add = [&states] (const BiquadStatePair& p) {
        for (int c = 0; c < 2; ++c)
            states.insert (states.end(), { p.s1[c], p.s2[c] });
    };
    for (const PassFilter* stage : { &chain.highPass, &chain.equaliser.lowPass })
        for (int b = 0; b < 2; ++b)
        {
            // For each bank, the first-order states come first and then the biquad states. The
            // order only has to match between the two chains compared.
            for (const auto& f : stage->firstOrder[b])
                states.insert (states.end(), { f.x1, f.y1 });
            for (const auto& p : stage->states[b])
                add (p);
        }
    for (const auto& p : chain.equaliser.states)
        add (p);
    add (chain.emphasisStates);
    return states;
}
} // namespace

// A steady block runs its sections one after the other over chunks of
// samples; a block whose ramps move runs them sample by sample. A chain made to
// ramp by a slope crossfade of a pass stage that is off (which moves no output
// sample) gives the steady chain's bits, for every slope of the stage that
// runs and the external key.
TEST (KeyFilterChain, SteadyBlocksGiveTheBitsOfTheSampleBySamplePath)
{
    struct Case
    {
        bool highPassRuns;
        int slope;
        bool externalKey;
    };
    const Case cases[] { { true, 6, false }, { true, 12, false }, { true, 24, true },
                         { false, 6, true }, { false, 12, false }, { false, 24, false } };
    const auto left = sine (70.0, 2000, 0.8);
    const auto right = sine (3100.0, 2000, 0.3);
    const auto key = sine (450.0, 2000, 0.6);
    for (const Case& c : cases)
    {
        KeyFilterSettings s = c.highPassRuns ? highPass (150.0, c.slope) : lowPass (6000.0, c.slope);
        s.lowShelfOn = s.bellOn = s.highShelfOn = true;
        s.lowShelfDb = -4.0;
        s.bellDb = 5.0;
        s.highShelfDb = 3.0;
        s.emphasisDb = 6.0;
        s.externalKey = c.externalKey;
        s.externalKeyDb = 3.0;
        auto steady = makeChain (s);
        // A copy, so both chains start from the same states and ramps.
        auto ramping = steady;
        PassFilter& idleStage = c.highPassRuns ? ramping.equaliser.lowPass : ramping.highPass;
        // A crossfade this far below 1 cannot finish within 2000 samples. The copy therefore takes
        // the ramping path in every block.
        idleStage.crossfade = -1.0e6;

        const char* stage = c.highPassRuns ? "high-pass " : "low-pass ";
        EXPECT_EQ (runStereo (steady, left, right, key), runStereo (ramping, left, right, key)) << stage << c.slope;
        EXPECT_EQ (sectionStates (steady), sectionStates (ramping)) << stage << c.slope;
        // Confirms the idle stage's crossfade never reached 1, so the ramping path ran to the end.
        EXPECT_LT (idleStage.crossfade, 1.0);
    }
}

// What the editor relies on when it reads a chain of its own: after prepare
// and an unsmoothed setting, every ramp sits at its target.
TEST (KeyFilterChain, AnUnsmoothedSettingPutsEveryRampAtItsTarget)
{
    KeyFilterSettings s = highPass (90.0, 24);
    s.lowShelfOn = s.bellOn = s.highShelfOn = true;
    s.emphasisDb = 5.0;
    KeyFilterSettings lp12 = s;
    lp12.lowPassOn = true;
    lp12.lowPassSlope = 12;
    KeyFilterSettings lp24 = lp12;
    lp24.lowPassSlope = 24;

    // This chain has processed audio before the unsmoothed setting. The fresh chain below never
    // has, and both must meet the same checks.
    auto chain = makeChain (lp12);
    run (chain, sine (300.0, 960));
    chain.setSettings (lp24, false);

    KeyFilterChain fresh;
    fresh.prepare (fs, 64);
    fresh.setSettings (lp24, false);

    for (const KeyFilterChain* c : { &chain, &fresh })
    {
        EXPECT_EQ (c->chainMix, c->chainMixTarget);
        EXPECT_EQ (c->highPassMix, 1.0);
        EXPECT_EQ (c->emphasisGainDb, c->emphasisTargetDb);
        EXPECT_EQ (c->highPass.crossfade, 1.0);
        EXPECT_EQ (c->equaliser.lowPass.crossfade, 1.0);
        EXPECT_EQ (c->equaliser.lowPass.slope[c->equaliser.lowPass.bank], 24);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ (c->equaliser.enable[i], c->equaliser.enableTarget[i]) << i;
        EXPECT_EQ (c->equaliser.log2Hz[1], std::log2 (lp24.bellHz));
    }
}

namespace
{
double magnitudeDb (const KeyFilterSettings& s, double hz)
{
    // Reads the magnitude of a freshly made chain, converted to dB.
    return 20.0 * std::log10 (makeChain (s).magnitudeAt (hz));
}

KeyFilterSettings everySection()
{
    KeyFilterSettings s = bell (700.0, 6.0, 1.5);
    s.highPassHz = 80.0;
    s.highPassSlope = 12;
    s.lowShelfOn = true;
    s.lowShelfHz = 150.0;
    s.lowShelfDb = -4.0;
    s.highShelfOn = true;
    s.highShelfHz = 4000.0;
    s.highShelfDb = 3.0;
    s.lowPassOn = true;
    s.lowPassHz = 9000.0;
    s.lowPassSlope = 24;
    s.emphasisDb = 5.0;
    return s;
}
} // namespace

// The response the editor draws is the response the detector hears.
TEST (KeyFilterChain, ASineThroughTheChainLandsOnItsMagnitude)
{
    struct Case
    {
        const char* name;
        KeyFilterSettings settings;
    };
    const Case cases[] {
        { "high-pass 6", highPass (200.0, 6) },    { "high-pass 12", highPass (200.0, 12) },
        { "high-pass 24", highPass (200.0, 24) },  { "low-pass 6", lowPass (2000.0, 6) },
        { "low-pass 12", lowPass (2000.0, 12) },   { "low-pass 24", lowPass (2000.0, 24) },
        { "low shelf", lowShelf (200.0, 12.0) },   { "high shelf", highShelf (5000.0, -10.0) },
        { "bell", bell (1000.0, 9.0, 2.0) },       { "emphasis", emphasis (8.0) },
        { "every section", everySection() },
    };
    for (const auto& c : cases)
        for (const double hz : { 40.0, 150.0, 700.0, 1500.0, 4000.0, 12000.0 })
        {
            const double drawn = magnitudeDb (c.settings, hz);
            // The same tolerances as the design test: 0.3 dB below -40 dB, and 0.02 dB otherwise.
            EXPECT_NEAR (measuredGainDb (c.settings, hz), drawn, drawn < -40.0 ? 0.3 : 0.02) << c.name << " at " << hz;
        }
}

TEST (KeyFilterChain, MagnitudeIsFlatWithEverySectionOff)
{
    for (const double hz : { 20.0, 1000.0, 20000.0 })
        EXPECT_DOUBLE_EQ (makeChain (KeyFilterSettings {}).magnitudeAt (hz), 1.0) << hz;
}

TEST (KeyFilterChain, MagnitudeOfTheEdgeCasesTheGraphShows)
{
    // A 12 dB bell must read exactly 12 dB at its centre.
    EXPECT_NEAR (magnitudeDb (bell (1000.0, 12.0, 1.0), 1000.0), 12.0, 1e-9);
    // A 12 dB emphasis reads half its gain at 1500 Hz and nearly all of it at 20 kHz.
    EXPECT_NEAR (magnitudeDb (emphasis (12.0), 1500.0), 6.0, 0.01);
    EXPECT_GT (magnitudeDb (emphasis (12.0), 20000.0), 11.0);
    // A decade below a 24 dB high-pass corner, the response must be at least 24 dB down.
    EXPECT_LE (magnitudeDb (highPass (200.0, 24), 20.0), -24.0);
}

TEST (KeyFilterChain, MagnitudeFollowsTheCurrentBankAfterASlopeChange)
{
    auto chain = makeChain (highPass (200.0, 6));
    chain.setSettings (highPass (200.0, 24), true);
    // Right after a smoothed slope change, the magnitude already reads the new 24 dB design, at
    // half power at the corner, while the crossfade is still running.
    EXPECT_NEAR (20.0 * std::log10 (chain.magnitudeAt (200.0)), -10.0 * std::log10 (2.0), 1e-9);
}

TEST (BiquadCoefficients, UnitSectionHasUnitMagnitudeAndAVanishingDenominatorStaysFinite)
{
    // Default coefficients must read exactly 1 at any frequency.
    EXPECT_DOUBLE_EQ (BiquadCoefficients {}.magnitudeAt (1234.0, fs), 1.0);

    BiquadCoefficients pole;
    pole.a1 = -1.0; // a pole at w = 0
    // With a2 at 0, the denominator 1 + a1·e^−jw is zero at w = 0. The magnitude read there must
    // still be finite.
    EXPECT_TRUE (std::isfinite (pole.magnitudeAt (0.0, fs)));
}
