/*
 * Checks the scalar half-band filters and their laned versions. The Short and Long designs are
 * compared against fixed coefficient values, signs and unit DC gain. Up-sampling an impulse must
 * trace the taps, twofold and fourfold round trips must delay an impulse by 23 and 29 samples
 * symmetrically and pass a constant at unit gain, and clear must return a used filter to its fresh
 * behaviour. The lane test then drives the laned Long and Short stages through runs of every
 * length from 1 to 16, with key chains started, stopped and started again, and requires every lane
 * to match a chain of scalar filters bit for bit.
 */
#include "engine/HalfBandFilters.h"
#include "engine/HalfBandLanes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
template <typename Filter>
double tapSum (const Filter& filter)
{
    // Each stored coefficient counts twice, once on each side of the centre; a total of 1 means
    // unit gain at DC.
    double sum = filter.centre;
    for (float c : filter.coefficients)
        sum += 2.0 * c;
    return sum;
}

template <typename Filter>
void expectDesign (float first, float last, float centre)
{
    const Filter filter;
    constexpr int count = sizeof (filter.coefficients) / sizeof (float);
    EXPECT_NEAR (filter.coefficients[0], first, 5e-7);
    // The last tap is about 2e-4, so it gets a tighter tolerance than the first.
    EXPECT_NEAR (filter.coefficients[count - 1], last, 5e-10);
    EXPECT_NEAR (filter.centre, centre, 5e-7);
    for (int k = 0; k < count; ++k)
        EXPECT_EQ (filter.coefficients[k] > 0.0f, k % 2 == 0) << "tap " << k;
    EXPECT_NEAR (tapSum (filter), 1.0, 1e-6);
}

// Upsamples an impulse and returns both output streams.
template <typename Filter>
void upsampleImpulse (std::vector<float>& firsts, std::vector<float>& seconds, int calls)
{
    Filter filter;
    for (int call = 0; call < calls; ++call)
    {
        float a, b;
        filter.upsample (call == 0 ? 1.0f : 0.0f, a, b);
        firsts.push_back (a);
        seconds.push_back (b);
    }
}

template <typename Filter>
void expectImpulseUpsampling()
{
    const Filter reference;
    constexpr int delay = Filter::upsampleDelay;
    constexpr int count = sizeof (reference.coefficients) / sizeof (float);
    std::vector<float> firsts, seconds;
    upsampleImpulse<Filter> (firsts, seconds, 40);

    for (int call = 0; call < 40; ++call)
        EXPECT_EQ (firsts[call], call == delay ? 2.0f * reference.centre : 0.0f) << "call " << call;
    // second output of call c is half-way between inputs c - delay and c - delay + 1
    for (int k = 0; k < count; ++k)
    {
        // The taps appear mirrored about the delay, so count may not exceed delay, and delay +
        // count must stay below the 40 calls made.
        EXPECT_FLOAT_EQ (seconds[delay - 1 - k], 2.0f * reference.coefficients[k]);
        EXPECT_FLOAT_EQ (seconds[delay + k], 2.0f * reference.coefficients[k]);
    }
}

// Index of the largest magnitude.
int peakIndex (const std::vector<float>& signal)
{
    // On ties the earlier index is kept.
    int best = 0;
    for (int i = 1; i < static_cast<int> (signal.size()); ++i)
        if (std::fabs (signal[i]) > std::fabs (signal[best]))
            best = i;
    return best;
}

// The cell's fourfold chain: Long up, Short up, Short down, the hold of the
// second half-rate sample, Long down.
float fourfoldThrough (LongHalfBandFilter& longUp, ShortHalfBandFilter& shortUp, ShortHalfBandFilter& shortDown,
                       LongHalfBandFilter& longDown, float& held, float input)
{
    float u0, u1, s[4];
    longUp.upsample (input, u0, u1);
    shortUp.upsample (u0, s[0], s[1]);
    shortUp.upsample (u1, s[2], s[3]);
    const float p = shortDown.downsample (s[0], s[1]);
    const float q = shortDown.downsample (s[2], s[3]);
    // The Long decimation pairs the q held from the previous input with this input's p, so the
    // held value must carry from one call to the next.
    const float y = longDown.downsample (held, p);
    held = q;
    return y;
}
} // namespace

TEST (HalfBandFilters, DesignsMatchTheirCheckValues)
{
    expectDesign<ShortHalfBandFilter> (0.309047f, -0.000211853f, 0.499987f);
    expectDesign<LongHalfBandFilter> (0.316693f, -0.000269070f, 0.500049f);
}

TEST (HalfBandFilters, UpsamplingAnImpulseTracesTheTaps)
{
    expectImpulseUpsampling<ShortHalfBandFilter>();
    expectImpulseUpsampling<LongHalfBandFilter>();
}

TEST (HalfBandFilters, ConstantInputUpsamplesToPairsWithUnitMean)
{
    ShortHalfBandFilter filter;
    float first = 0.0f, second = 0.0f;
    for (int i = 0; i < 40; ++i)
        filter.upsample (1.0f, first, second);
    // 2 * centre = 2 * 0.499987 = 0.999974, and the second output is 4 times the coefficient sum,
    // 4 * 0.2500065 = 1.000026.
    EXPECT_NEAR (first, 0.999974f, 1e-6f);
    EXPECT_NEAR (second, 1.000026f, 1e-6f);
    EXPECT_NEAR (0.5f * (first + second), 1.0f, 1e-6f);
}

TEST (HalfBandFilters, LongUpAndDownDelaysAnImpulseBy23Samples)
{
    LongHalfBandFilter up, down;
    std::vector<float> out;
    for (int i = 0; i < 64; ++i)
    {
        float a, b;
        up.upsample (i == 0 ? 1.0f : 0.0f, a, b);
        out.push_back (down.downsample (a, b));
    }
    // A peak at 23 with mirrored neighbours to 1e-6 means the round trip is linear-phase.
    ASSERT_EQ (peakIndex (out), 23);
    for (int k = 1; k < 20; ++k)
        EXPECT_NEAR (out[23 - k], out[23 + k], 1e-6f) << k;
}

TEST (HalfBandFilters, FourfoldChainDelaysAnImpulseBy29Samples)
{
    LongHalfBandFilter longUp, longDown;
    ShortHalfBandFilter shortUp, shortDown;
    float held = 0.0f;
    std::vector<float> out;
    for (int i = 0; i < 80; ++i)
        out.push_back (fourfoldThrough (longUp, shortUp, shortDown, longDown, held, i == 0 ? 1.0f : 0.0f));
    ASSERT_EQ (peakIndex (out), 29);
    // The fourfold chain is held to 1e-4 instead of 1e-6.
    for (int k = 1; k < 20; ++k)
        EXPECT_NEAR (out[29 - k], out[29 + k], 1e-4f) << k;
}

TEST (HalfBandFilters, ConstantPassesBothChainsAtUnitGain)
{
    LongHalfBandFilter up, down, longUp, longDown;
    ShortHalfBandFilter shortUp, shortDown;
    float held = 0.0f, twofold = 0.0f, fourfold = 0.0f;
    // 200 samples are enough for a constant to fill every history in both chains.
    for (int i = 0; i < 200; ++i)
    {
        float a, b;
        up.upsample (1.0f, a, b);
        twofold = down.downsample (a, b);
        fourfold = fourfoldThrough (longUp, shortUp, shortDown, longDown, held, 1.0f);
    }
    EXPECT_NEAR (twofold, 1.0f, 1e-5f);
    EXPECT_NEAR (fourfold, 1.0f, 1e-5f);
}

TEST (HalfBandFilters, ClearedFilterBehavesAsNew)
{
    LongHalfBandFilter used, fresh;
    for (int i = 0; i < 77; ++i)
    {
        float a, b;
        used.upsample (0.3f * i, a, b);
        used.downsample (a, b);
    }
    // After 77 samples of a rising ramp; ASSERT_EQ on floats demands identical outputs from then
    // on.
    used.clear();
    for (int i = 0; i < 50; ++i)
    {
        const float x = std::sin (0.1f * i);
        float a1, b1, a2, b2;
        used.upsample (x, a1, b1);
        fresh.upsample (x, a2, b2);
        ASSERT_EQ (a1, a2);
        ASSERT_EQ (b1, b2);
        ASSERT_EQ (used.downsample (a1, b1), fresh.downsample (a2, b2));
    }
}

namespace
{
bool sameBits (float a, float b)
{
    // Unlike ==, this tells -0 from +0 and compares NaNs by their bits.
    return std::memcmp (&a, &b, sizeof a) == 0;
}

// A different signal in each chain, loud enough to reach every tap.
float chainSignal (int chain, int i)
{
    // Each chain gets its own frequency, chain + 1 times 0.05 rad per sample, with amplitude 0.9
    // on even chains and -0.4 on odd chains.
    return std::sin (0.05f * static_cast<float> ((chain + 1) * i)) * (chain % 2 == 0 ? 0.9f : -0.4f);
}
} // namespace

// The laned stages against scalar filters, up-sampling every chain that runs
// and decimating the two audio chains, over runs of every length up to the
// longest: the audio chains alone at first, as a key-less cell runs them, then
// the key chains taking over the audio chains' histories as the cell does when
// a key appears, dropped when it goes and taken over again after a stretch
// without them.
TEST (HalfBandLanes, EachLaneIsTheScalarChainBitForBit)
{
    LongHalfBandLanes longLanes;
    ShortHalfBandLanes shortLanes;
    // Only the audio chains are decimated; the key chains are only up-sampled.
    constexpr int audio = halfband::decimatedChains;
    LongHalfBandFilter longUp[4], longDown[audio];
    ShortHalfBandFilter shortUp[4], shortDown[audio];
    // Sized for the longest run of 16 inputs: 32 half-rate entries, 64 quarter-rate entries, 16
    // outputs.
    float half[32][4], quarter[64][4], decimatedHalf[32][audio], decimated[16][audio];
    int time = 0;
    for (int run = 0; run < 75; ++run)
    {
        // Since 7 and 16 share no factor, every 16 runs cover each length from 1 to 16 once; run 3
        // gives 1 + 21 % 16 = 6.
        const int count = 1 + (run * 7) % 16;
        // The scalar key chains take copies of audio chains 0 and 1, to match the lanes taking
        // over the audio histories.
        if (run == 20 || run == 55)
        {
            longLanes.startKeyChains();
            shortLanes.startKeyChains();
            for (int chain = 2; chain < 4; ++chain)
            {
                longUp[chain] = longUp[chain - 2];
                shortUp[chain] = shortUp[chain - 2];
            }
        }
        // After the stop, chains 2 and 3 are neither fed nor checked until run 55 copies fresh
        // histories into them.
        if (run == 40)
        {
            longLanes.stopKeyChains();
            shortLanes.stopKeyChains();
        }
        ASSERT_EQ (longLanes.runsKeyChains(), shortLanes.runsKeyChains());
        // A laned entry holds one float per running chain.
        const int running = longLanes.runsKeyChains() ? 4 : 2;
        ASSERT_EQ (longLanes.upsampleEntrySize(), running);

        for (int n = 0; n < count; ++n)
            for (int chain = 0; chain < running; ++chain)
                longLanes.upsampleInput (n)[chain] = chainSignal (chain, time + n);
        // The Long stage writes its half-rate output straight into the Short stage's input, with
        // the Short entry size as its stride.
        longLanes.upsample (count, shortLanes.upsampleInput (0), shortLanes.upsampleEntrySize());
        for (int e = 0; e < 2 * count; ++e)
            std::memcpy (half[e], shortLanes.upsampleInput (0) + e * running, sizeof (float) * static_cast<unsigned> (running));
        shortLanes.upsample (2 * count, quarter[0]);
        for (int e = 0; e < 4 * count; ++e)
            std::memcpy (shortLanes.downsampleInput (e / 2, e % 2 != 0), quarter[e], sizeof (float) * audio);
        shortLanes.downsample (2 * count, decimatedHalf[0]);
        for (int e = 0; e < 2 * count; ++e)
            std::memcpy (longLanes.downsampleInput (e / 2, e % 2 != 0), decimatedHalf[e], sizeof decimatedHalf[e]);
        longLanes.downsample (count, decimated[0]);

        for (int chain = 0; chain < running; ++chain)
            for (int n = 0; n < count; ++n)
            {
                float u[2], s[4];
                longUp[chain].upsample (chainSignal (chain, time + n), u[0], u[1]);
                shortUp[chain].upsample (u[0], s[0], s[1]);
                shortUp[chain].upsample (u[1], s[2], s[3]);
                for (int k = 0; k < 2; ++k)
                    ASSERT_TRUE (sameBits (half[2 * n + k][chain], u[k])) << "run " << run << " chain " << chain;
                for (int k = 0; k < 4; ++k)
                    ASSERT_TRUE (sameBits (quarter[4 * n + k][chain], s[k])) << "run " << run << " chain " << chain;
                // Key chains stop here after their up-sampling checks.
                if (chain >= audio)
                    continue;
                const float p = shortDown[chain].downsample (s[0], s[1]);
                const float q = shortDown[chain].downsample (s[2], s[3]);
                // Here each input's p and q form one decimation pair, which is what the laned Long
                // decimation is compared against.
                const float y = longDown[chain].downsample (p, q);
                ASSERT_TRUE (sameBits (decimatedHalf[2 * n][chain], p)) << "run " << run << " chain " << chain;
                ASSERT_TRUE (sameBits (decimatedHalf[2 * n + 1][chain], q)) << "run " << run << " chain " << chain;
                ASSERT_TRUE (sameBits (decimated[n][chain], y)) << "run " << run << " chain " << chain;
            }
        // Advancing time keeps each chain's signal continuous across runs.
        time += count;
    }
}
