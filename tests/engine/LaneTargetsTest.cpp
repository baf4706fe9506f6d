// Every compiled width of the lane kernels against the baseline (SSE2): the
// engine's output over the same programme must be the same bit for bit in
// every stereo mode, Compress and Limit, with and without key sections, at
// fourfold and twofold oversampling, each target's fastPow must be the
// scalar fastPow, its table lights the scalar lookup at the scalar elementary
// log10 and its light terms the element's scalar light. A target this machine
// lacks is skipped and named in the output. The choice among the targets is checked for
// processors this machine is not, from their feature bits.

#include "engine/CellElement.h"
#include "engine/CellMath.h"
#include "engine/ElementaryFunctions.h"
#include "engine/LaneTargets.h"
#include "engine/OutputStage.h"
#include "CompressorEngineTestSupport.h"
#include "tools/common/Noise.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <limits>
#include <vector>

using namespace enginetest;

namespace
{
struct Setting
{
    double rate;
    int stereoMode;
    bool limit;
    bool keySections;
};

Stereo render (const Setting& s, const Stereo& input)
{
    const auto engine = makeEngine (s.rate, 2, 512, [&] (CompressorEngine& e) {
        e.stereoMode = s.stereoMode;
        e.channelSettings[0] = { 0.7, 0.5, s.limit };
        e.channelSettings[1] = { 0.6, 0.45, s.limit };
        if (s.keySections)
            e.keySettings = busyKeyFilter();
    });
    // odd block lengths leave runs that do not fill a wide vector
    return run (*engine, input, 509);
}

// Restores the target in use when the test ends.
struct TargetRestorer
{
    lanetargets::Target before = lanetargets::active();
    ~TargetRestorer() { lanetargets::choose (before); }
};

// Chooses each target this machine runs in turn and calls test; names the
// ones it cannot run.
template <typename Test>
void forEachAvailableTarget (Test test)
{
    for (lanetargets::Target target : lanetargets::allTargets)
    {
        if (! lanetargets::isAvailable (target))
        {
            std::cout << "[ SKIPPED  ] " << lanetargets::nameOf (target) << ": this machine cannot run it\n";
            continue;
        }
        ASSERT_EQ (lanetargets::choose (target), target);
        test (target);
    }
}

bool sameBitsOrBothNan (double a, double b)
{
    return std::memcmp (&a, &b, sizeof a) == 0 || (std::isnan (a) && std::isnan (b));
}

// The output kernel in use over values laid out as the gain cell lays them
// out, a host sample of `steps` steps taking a pair of distortion amounts and
// output gains: the samples in entries of four chains a step (the two the
// kernel does not read hold a value that shows if it is read), the results
// gathered back from the decimator's entries of two chains in value order.
// Nothing may be written past the run.
std::vector<float> shapeInEntries (const std::vector<float>& samples, const double* gains, const double* amounts,
                                   const double* outputGains, int steps, const outputkernels::DistortionLimit& limit,
                                   const OutputStage& stage)
{
    constexpr size_t chains = outputkernels::chains;
    constexpr size_t decimatedChains = outputkernels::decimatedChains;
    const auto count = samples.size();
    std::vector<float> entries (count / 2 * chains, 1e30f);
    for (size_t i = 0; i < count; ++i)
        entries[i / 2 * chains + i % 2] = samples[i];
    std::vector<float> earlier ((count / 4 + 1) * decimatedChains, -7.0f);
    std::vector<float> later ((count / 4 + 1) * decimatedChains, -7.0f);
    const outputkernels::Inputs inputs { entries.data(), gains, amounts, outputGains, steps };
    lanetargets::kernels->shapeOutputs (inputs, static_cast<int> (count), { earlier.data(), later.data() }, limit, stage);

    std::vector<float> shaped;
    for (size_t i = 0; i < count; ++i)
    {
        const size_t step = i / 2;
        const std::vector<float>& entry = step % 2 == 0 ? earlier : later;
        shaped.push_back (entry[step / 2 * decimatedChains + i % 2]);
    }
    for (const std::vector<float>* decimated : { &earlier, &later })
        for (size_t c = 0; c < decimatedChains; ++c)
            EXPECT_EQ ((*decimated)[count / 4 * decimatedChains + c], -7.0f)
                << lanetargets::nameOf (lanetargets::active()) << " writes past the run";
    return shaped;
}
} // namespace

TEST (LaneTargets, EveryTargetGivesTheBaselineOutputBitForBit)
{
    const TargetRestorer restorer;
    std::vector<Setting> settings;
    for (double rate : { 44100.0, 96000.0 })
        for (int mode : { 0, 1, 2 })
            for (bool limit : { false, true })
                settings.push_back ({ rate, mode, limit, mode == 0 && ! limit });
    const Stereo input = programme (24000, 48000.0, 0.8);

    ASSERT_EQ (lanetargets::choose (lanetargets::Target::sse2), lanetargets::Target::sse2);
    std::vector<Stereo> baseline;
    for (const Setting& s : settings)
        baseline.push_back (render (s, input));

    forEachAvailableTarget ([&] (lanetargets::Target target) {
        if (target == lanetargets::Target::sse2)
            return;
        for (size_t i = 0; i < settings.size(); ++i)
        {
            const Setting& s = settings[i];
            const Stereo out = render (s, input);
            EXPECT_EQ (std::memcmp (out.left.data(), baseline[i].left.data(), sizeof (float) * out.size()), 0)
                << lanetargets::nameOf (target) << " at " << s.rate << " Hz, mode " << s.stereoMode << (s.limit ? " Limit" : " Compress");
            EXPECT_EQ (std::memcmp (out.right.data(), baseline[i].right.data(), sizeof (float) * out.size()), 0)
                << lanetargets::nameOf (target) << " at " << s.rate << " Hz, mode " << s.stereoMode << (s.limit ? " Limit" : " Compress");
        }
        std::cout << "[ COMPARED ] " << lanetargets::nameOf (target) << " against sse2\n";
    });
}

// Each special base at every lane position of the widest vector, and runs
// that end in a part vector.
TEST (LaneTargets, EveryTargetRaisesAsTheScalarFastPowBitForBit)
{
    const TargetRestorer restorer;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    const std::vector<double> special { 0.0, -0.0, -4.0, nan, infinity, -infinity, 1e-45, 1.1754944e-38, 1e-20, 0.3,
                                        1.0, 1.0000001, 2.0, 7.5, 1e20, 3e38, 3.4028235e38, 3.4028236e38, 1e54 };
    std::vector<double> bases;
    for (int copy = 0; copy < 17; ++copy)
        bases.insert (bases.end(), special.begin(), special.end());
    forEachAvailableTarget ([&] (lanetargets::Target target) {
        for (double exponent : { -100.0, -0.375, -0.46875, 0.0, 0.65, 2.0, 41.0, nan })
            for (int count : { 1, 3, 4, 7, 16, 21, static_cast<int> (bases.size()) })
            {
                std::vector<double> results (bases.size(), -1.0);
                lanetargets::kernels->fastPow (bases.data(), exponent, results.data(), count);
                for (int i = 0; i < static_cast<int> (bases.size()); ++i)
                {
                    const double expected = i < count ? fastPow (bases[static_cast<size_t> (i)], exponent) : -1.0;
                    EXPECT_TRUE (sameBitsOrBothNan (results[static_cast<size_t> (i)], expected))
                        << lanetargets::nameOf (target) << ": " << bases[static_cast<size_t> (i)] << " ^ " << exponent
                        << " at " << i << " of " << count << " gives " << results[static_cast<size_t> (i)];
                }
            }
    });
}

// With unit gains and no distortion the output kernel is the output stage
// alone: each target's lanes, mixing values within and beyond the knee in
// one vector and in the four-lane tail, give OutputStage::shape bit for bit.
TEST (LaneTargets, EveryTargetShapesOutputsAsTheOutputStageDoes)
{
    const TargetRestorer restorer;
    const GainCellParams params;
    const OutputStage stage (params);
    constexpr int count = 52; // three vectors of sixteen and a four-lane tail
    std::vector<float> samples (count);
    for (int i = 0; i < count; ++i)
        samples[static_cast<size_t> (i)] = static_cast<float> (-2.2 + 4.4 * i / (count - 1));
    samples[7] = stage.kneeLevel();
    samples[8] = -stage.kneeLevel();
    const std::vector<double> ones (count, 1.0);
    const std::vector<double> zeros (count, 0.0);
    const outputkernels::DistortionLimit limit { true, 1.0 / params.distortionLimit };

    for (lanetargets::Target target : lanetargets::allTargets)
    {
        if (lanetargets::choose (target) != target)
        {
            std::cout << "[ SKIPPED  ] " << lanetargets::nameOf (target) << ": this machine cannot run it\n";
            continue;
        }
        const std::vector<float> shaped = shapeInEntries (samples, ones.data(), zeros.data(), ones.data(), 2, limit, stage);
        for (int i = 0; i < count; ++i)
        {
            const float expected = stage.shape (samples[static_cast<size_t> (i)]);
            EXPECT_EQ (std::memcmp (&shaped[static_cast<size_t> (i)], &expected, sizeof expected), 0)
                << lanetargets::nameOf (target) << " at " << samples[static_cast<size_t> (i)];
        }
    }
}

// The gain, the distortion term (soft-limited or not) and the output stage of
// one value, step by step in scalar doubles and floats.
float scalarOutput (float sample, double gain, double amount, double outputGain, const outputkernels::DistortionLimit& limit,
                    const OutputStage& stage)
{
    const double a = static_cast<double> (sample) * gain;
    double u = amount * a;
    if (limit.limited)
    {
        const double scaled = u * limit.inverse;
        u = u / std::sqrt (1.0 + scaled * scaled);
    }
    return stage.shape (static_cast<float> ((a - u * a) * outputGain));
}

// Each target's lanes with their own gains, and distortion amounts and output
// gains of their own host sample, at twofold and fourfold oversampling, the
// distortion term limited and not, against the scalar steps: a lane of the
// term's square root or division that took another lane's value, or rounded
// otherwise, or a step that took another host sample's amount or gain, shows.
TEST (LaneTargets, EveryTargetGainsAndShapesOutputsAsTheScalarSteps)
{
    const TargetRestorer restorer;
    const GainCellParams params;
    const OutputStage stage (params);
    for (int steps : { 2, 4 })
    {
        // six vectors of sixteen and a four-lane tail, or thirteen host samples of eight values
        const size_t count = steps == 2 ? 100 : 104;
        const size_t perSample = 2 * static_cast<size_t> (steps);
        Noise noise (2718);
        std::vector<float> samples;
        std::vector<double> gains, amounts, outputGains;
        for (size_t i = 0; i < count; ++i)
        {
            samples.push_back (1.5f * noise.bipolar());
            gains.push_back (0.05 + static_cast<double> (noise.unit()));
        }
        for (size_t i = 0; i < count / perSample * 2; ++i)
        {
            amounts.push_back (0.3 * static_cast<double> (noise.unit()));
            outputGains.push_back (0.5 + 2.0 * static_cast<double> (noise.unit()));
        }

        forEachAvailableTarget ([&] (lanetargets::Target target) {
            for (const outputkernels::DistortionLimit limit : { outputkernels::DistortionLimit { false, 0.0 },
                                                                outputkernels::DistortionLimit { true, 1.0 / params.distortionLimit },
                                                                outputkernels::DistortionLimit { true, 7.0 } })
            {
                const std::vector<float> shaped
                    = shapeInEntries (samples, gains.data(), amounts.data(), outputGains.data(), steps, limit, stage);
                for (size_t i = 0; i < count; ++i)
                {
                    const size_t pair = 2 * (i / perSample) + i % 2;
                    const float expected = scalarOutput (samples[i], gains[i], amounts[pair], outputGains[pair], limit, stage);
                    EXPECT_EQ (std::memcmp (&shaped[i], &expected, sizeof expected), 0)
                        << lanetargets::nameOf (target) << " at " << i << " of " << steps << " steps a sample"
                        << (limit.limited ? ", limited by " : ", unlimited") << (limit.limited ? limit.inverse : 0.0);
                }
            }
        });
    }
}

// Each target's table lights against the scalar lookup at 20 log10 of the
// level less the detector's peak: levels from the smallest subnormal to
// infinity, zero, negative levels and NaN, levels at 1e-4 and just above it,
// below the table, at its entries, between them and at and beyond its end,
// with several peaks, at every lane position and with runs ending in a part
// vector.
TEST (LaneTargets, EveryTargetReadsTheTablesLightsAsTheScalarLookupBitForBit)
{
    const TargetRestorer restorer;
    constexpr int tableSize = 189;
    std::vector<float> table;
    for (int k = 0; k < tableSize; ++k)
        table.push_back (static_cast<float> (0.37 * k + 0.002 * k * k));
    const double infinity = std::numeric_limits<double>::infinity();
    std::vector<double> values { 5e-324, 1e-310, 2.2250738585072014e-308, 1e-100, 1e-4, std::nextafter (1e-4, 1.0), 0.1, 0.5,
                                 1.0, 3.0, 10.0, 1e300, 1.7976931348623157e308, infinity, 0.0, -0.0, -1.0, -infinity,
                                 std::numeric_limits<double>::quiet_NaN() };
    for (int k = -4; k <= tableSize + 4; ++k)
        for (double part : { 0.0, 0.25, 0.5 })
            values.push_back (std::pow (10.0, ((k + part) / 2.0 - 56.0 + 1.5) / 20.0));
    Noise noise (1234);
    for (int i = 0; i < 1000; ++i)
        values.push_back (std::pow (10.0, 6.0 * noise.bipolar()));
    forEachAvailableTarget ([&] (lanetargets::Target target) {
        for (double peakDb : { 1.5, 0.0, -12.75, infinity, -infinity })
        {
            const tablekernels::Table tables { table.data(), tableSize, peakDb };
            for (int offset : { 0, 1, 2, 3, 5, 7 })
            {
                const int count = static_cast<int> (values.size()) - offset;
                std::vector<double> results (values.size() + 1, -1.0);
                lanetargets::kernels->tableLights (values.data() + offset, count, tables, results.data());
                for (int i = 0; i < count; ++i)
                {
                    const double level = values[static_cast<size_t> (offset + i)];
                    const double expected
                        = level > 1e-4 ? lookupDbTable (table.data(), 20.0 * elementary::log10 (level) - peakDb, tableSize) : 0.0;
                    EXPECT_TRUE (sameBitsOrBothNan (results[static_cast<size_t> (i)], expected))
                        << lanetargets::nameOf (target) << ": level " << level << " less " << peakDb << " dB gives "
                        << results[static_cast<size_t> (i)] << " against " << expected;
                }
                EXPECT_EQ (results[static_cast<size_t> (count)], -1.0) << lanetargets::nameOf (target) << " writes past the run";
            }
        }
    });
}

// Each target's light terms against the element's scalar light, over levels
// from below zero to beyond the overflow of the total, infinities and NaN, at
// every lane position and with runs ending in a part vector.
TEST (LaneTargets, EveryTargetLightsTheElementAsItsScalarLightBitForBit)
{
    const TargetRestorer restorer;
    CellElement element;
    element.prepare (192000.0, GainCellParams {});
    const double infinity = std::numeric_limits<double>::infinity();
    std::vector<double> levels { 0.0, -0.0, 1e-300, -infinity, infinity, std::numeric_limits<double>::quiet_NaN(), 1e4, 6200.0 };
    for (double a = -3.0; a < 60.0; a += 0.37)
        levels.insert (levels.end(), { a, a * 0.61 + 0.05 });
    forEachAvailableTarget ([&] (lanetargets::Target target) {
        for (int offset : { 0, 1, 3 })
        {
            const int count = static_cast<int> (levels.size()) - offset;
            std::vector<double> terms[3];
            for (std::vector<double>& term : terms)
                term.assign (static_cast<size_t> (count + 1), -1.0);
            const CellElement::LightArrays lights { terms[0].data(), terms[1].data(), terms[2].data() };
            element.lights (levels.data() + offset, count, lights);
            for (const std::vector<double>& term : terms)
                EXPECT_EQ (term.back(), -1.0) << lanetargets::nameOf (target) << " writes past the run";
            for (int i = 0; i < count; ++i)
            {
                const double level = levels[static_cast<size_t> (offset + i)];
                const CellElement::Light scalar = element.light (level);
                const CellElement::Light lanes = lights[i];
                EXPECT_TRUE (sameBitsOrBothNan (lanes.excess, scalar.excess)) << lanetargets::nameOf (target) << ": " << level;
                EXPECT_TRUE (sameBitsOrBothNan (lanes.reachable, scalar.reachable)) << lanetargets::nameOf (target) << ": " << level;
                EXPECT_TRUE (sameBitsOrBothNan (lanes.reachableDb, scalar.reachableDb)) << lanetargets::nameOf (target) << ": " << level;
            }
        }
    });
}

// The choice for processors and systems by their features: the automatic one
// never takes AVX-512, a target whose instructions or register state are
// missing is not run, and a forced AVX-512 falls back to what runs.
TEST (LaneTargets, TheChoiceFollowsTheProcessorsAndTheSystemsFeatures)
{
    using lanetargets::Target;
    struct Case
    {
        const char* name;
        cpufeatures::CpuFeatures features;
        Target automatic;
        Target forcedAvx512;
    };
    //                sse2   avx    avx2   fma    avx512f ymm    zmm
    const Case cases[] {
        { "SSE2 only", { true, false, false, false, false, false, false }, Target::sse2, Target::sse2 },
        { "AVX without AVX2", { true, true, false, false, false, true, false }, Target::sse2, Target::sse2 },
        { "AVX with FMA, without AVX2", { true, true, false, true, false, true, false }, Target::sse2, Target::sse2 },
        { "AVX2 without FMA", { true, true, true, false, false, true, false }, Target::avx2, Target::avx2 },
        { "AVX2 with FMA", { true, true, true, true, false, true, false }, Target::avx2, Target::avx2 },
        { "AVX2, the system not saving YMM", { true, true, true, true, false, false, false }, Target::sse2, Target::sse2 },
        { "AVX2 without the AVX bit", { true, false, true, true, false, true, false }, Target::sse2, Target::sse2 },
        { "AVX-512F", { true, true, true, true, true, true, true }, Target::avx2, Target::avx512 },
        { "AVX-512F, the system saving YMM only", { true, true, true, true, true, true, false }, Target::avx2, Target::avx2 },
        { "AVX-512F, the system saving neither", { true, true, true, true, true, false, false }, Target::sse2, Target::sse2 },
        { "AVX-512F without FMA", { true, true, true, false, true, true, true }, Target::avx2, Target::avx2 },
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ (lanetargets::automaticChoice (c.features), c.automatic) << c.name;
        EXPECT_EQ (lanetargets::widestRunningUpTo (Target::avx512, c.features), c.forcedAvx512) << c.name;
        EXPECT_EQ (lanetargets::widestRunningUpTo (Target::avx2, c.features), c.automatic) << c.name;
        EXPECT_EQ (lanetargets::widestRunningUpTo (Target::sse2, c.features), Target::sse2) << c.name;
        EXPECT_TRUE (lanetargets::runs (Target::sse2, c.features)) << c.name;
        EXPECT_EQ (lanetargets::runs (Target::avx2, c.features), c.automatic == Target::avx2) << c.name;
        EXPECT_EQ (lanetargets::runs (Target::avx512, c.features), c.forcedAvx512 == Target::avx512) << c.name;
    }
}

// The features read from CPUID and XGETBV against the compiler's own reading
// of this machine, which counts an extension only where the system saves its
// registers.
TEST (LaneTargets, TheFeaturesReadAreThoseTheCompilerFinds)
{
    const cpufeatures::CpuFeatures f = cpufeatures::read();
    __builtin_cpu_init();
    EXPECT_EQ (f.sse2, (bool) __builtin_cpu_supports ("sse2"));
    EXPECT_EQ (f.avx && f.osSavesYmm, (bool) __builtin_cpu_supports ("avx"));
    EXPECT_EQ (f.avx2 && f.osSavesYmm, (bool) __builtin_cpu_supports ("avx2"));
    EXPECT_EQ (f.fma && f.osSavesYmm, (bool) __builtin_cpu_supports ("fma"));
    EXPECT_EQ (f.avx512f && f.osSavesZmm, (bool) __builtin_cpu_supports ("avx512f"));
    EXPECT_TRUE (! f.osSavesZmm || f.osSavesYmm);
    std::cout << "this machine runs:";
    for (lanetargets::Target target : lanetargets::allTargets)
        if (lanetargets::runs (target, f))
            std::cout << " " << lanetargets::nameOf (target);
    std::cout << "\n";
}

TEST (LaneTargets, AMissingTargetFallsBackToTheWidestOneBelowIt)
{
    const TargetRestorer restorer;
    EXPECT_EQ (lanetargets::choose (lanetargets::Target::sse2), lanetargets::Target::sse2);
    const lanetargets::Target widest = lanetargets::choose (lanetargets::Target::avx512);
    EXPECT_TRUE (lanetargets::isAvailable (widest));
    EXPECT_EQ (widest == lanetargets::Target::avx512, lanetargets::isAvailable (lanetargets::Target::avx512));
    EXPECT_EQ (widest != lanetargets::Target::sse2, lanetargets::isAvailable (lanetargets::Target::avx2));
}

// The suite's baseline run sets KESTROW_LANES=sse2: the whole suite then runs
// on the kernels a processor with SSE2 alone runs.
TEST (LaneTargets, TheEnvironmentNamesTheTargetInUseFromTheStart)
{
    const char* named = std::getenv ("KESTROW_LANES");
    if (named == nullptr)
        GTEST_SKIP() << "KESTROW_LANES is not set";
    for (lanetargets::Target target : lanetargets::allTargets)
        if (std::strcmp (named, lanetargets::nameOf (target)) == 0 && lanetargets::isAvailable (target))
            EXPECT_EQ (lanetargets::active(), target);
    std::cout << "lane kernels in use: " << lanetargets::nameOf (lanetargets::active()) << "\n";
}

TEST (LaneTargets, WithoutTheEnvironmentTheAutomaticChoiceIsInUse)
{
    if (std::getenv ("KESTROW_LANES") != nullptr)
        GTEST_SKIP() << "KESTROW_LANES is set";
    EXPECT_EQ (lanetargets::active(), lanetargets::automaticChoice (cpufeatures::read()));
    std::cout << "lane kernels in use: " << lanetargets::nameOf (lanetargets::active()) << "\n";
}
