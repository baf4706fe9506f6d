// The lane kernels compiled for each target, and the choice among them. This
// file is compiled for baseline x86-64; only the functions marked with a
// target attribute use wider instructions, and nothing else here does, so no
// shared inline function is compiled for a wider target.

// The wider kernels take and return vectors only between always-inlined
// functions, never across a call, so the calling convention of such vectors
// does not matter here.
#pragma GCC diagnostic ignored "-Wpsabi"

#include "engine/LaneTargets.h"
#include "engine/ElementaryFunctions.h"
#include "engine/LightTerms.h"
#include "engine/PowerKernels.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace lanetargets
{
namespace
{
using lanevectors::Floats;

// Kernels over runs of doubles, `doubles` values at a time, each value read
// from one array and its results written to `outputs` arrays (with a
// parameter the same for every value). Only pointers cross into the entry
// points below: a vector passed by value from a function compiled for a wider
// target is refused by clang.
//
// The terms of a light (LightTerms.h), the parameter the inverse saturation.
template <int doubles>
struct LightTermsOf
{
    // Loads one vector of lightDb values, computes their three terms and stores each to its own
    // array at the same offset.
    [[gnu::always_inline]] static void apply (const double* lightDb, double inverseSaturation, double* const (&terms)[3]) noexcept
    {
        using DoubleVector = lanevectors::Doubles<doubles>;
        DoubleVector excess, reachable, reachableDb;
        lightterms::terms (lanevectors::load<DoubleVector> (lightDb), inverseSaturation, excess, reachable, reachableDb);
        lanevectors::store (terms[0], excess);
        lanevectors::store (terms[1], reachable);
        lanevectors::store (terms[2], reachableDb);
    }
};

// Of over a run: whole vectors, then the last few in a vector padded with
// `padding`.
template <int doubles, template <int> typename Of, int outputs>
[[gnu::always_inline]] inline void vectorRun (const double* values, int count, double padding, double parameter,
                                              double* const (&results)[outputs]) noexcept
{
    // Per-output write positions for the current vector.
    double* at[outputs];
    int i = 0;
    // Whole vectors only; with doubles = 4 and count = 10 this covers 0–7 and leaves 8 and 9.
    for (; i + doubles <= count; i += doubles)
    {
        for (int o = 0; o < outputs; ++o)
            at[o] = results[o] + i;
        Of<doubles>::apply (values + i, parameter, at);
    }
    // A count that is a whole number of vectors needs no tail.
    if (i == count)
        return;
    double padded[doubles];
    double part[outputs][doubles];
    for (int o = 0; o < outputs; ++o)
        at[o] = part[o];
    // The tail goes through a full vector: with count 10 and width 4 it is {v8, v9, padding,
    // padding}, so nothing past count is read.
    std::fill (padded, padded + doubles, padding);
    std::memcpy (padded, values + i, static_cast<size_t> (count - i) * sizeof (double));
    Of<doubles>::apply (padded, parameter, at);
    for (int o = 0; o < outputs; ++o)
        std::memcpy (results[o] + i, part[o], static_cast<size_t> (count - i) * sizeof (double));
}

// Each member forwards to a kernel template at the width of Vector; always_inline puts its code
// inside the calling entry point, so it is compiled for that entry point's instruction set.
template <typename Vector>
struct KernelsAt
{
    [[gnu::always_inline]] static void upsampleLong (const float* input, int count, float* destination,
                                                     const halfband::SplatDesign<12>& design) noexcept
    {
        // The Long variants take SplatDesign<12> and the Short ones SplatDesign<6>, each
        // forwarding to the matching instantiation.
        halfband::upsampleRun<12, Vector> (input, count, destination, design);
    }

    [[gnu::always_inline]] static void upsampleShort (const float* input, int count, float* destination,
                                                      const halfband::SplatDesign<6>& design) noexcept
    {
        halfband::upsampleRun<6, Vector> (input, count, destination, design);
    }

    [[gnu::always_inline]] static void upsampleLongAudio (const float* input, int count, float* destination, int stride,
                                                          const halfband::SplatDesign<12>& design) noexcept
    {
        // The Audio variants also pass a stride through to the kernel.
        halfband::upsampleAudioRun<12, Vector> (input, count, destination, stride, design);
    }

    [[gnu::always_inline]] static void upsampleShortAudio (const float* input, int count, float* destination, int stride,
                                                           const halfband::SplatDesign<6>& design) noexcept
    {
        halfband::upsampleAudioRun<6, Vector> (input, count, destination, stride, design);
    }

    [[gnu::always_inline]] static void downsampleLong (const float* later, const float* earlier, int count,
                                                       float* destination, const halfband::SplatDesign<12>& design) noexcept
    {
        // Downsampling reads two input runs, later and earlier, into one destination.
        halfband::downsampleRun<12, Vector> (later, earlier, count, destination, design);
    }

    [[gnu::always_inline]] static void downsampleShort (const float* later, const float* earlier, int count,
                                                        float* destination, const halfband::SplatDesign<6>& design) noexcept
    {
        halfband::downsampleRun<6, Vector> (later, earlier, count, destination, design);
    }

    [[gnu::always_inline]] static void shapeOutputs (const outputkernels::Inputs& inputs, int count,
                                                     const outputkernels::Outputs& outputs,
                                                     const outputkernels::DistortionLimit& limit, const OutputStage& stage) noexcept
    {
        // The output shaping takes its inputs, outputs, limit and stage as whole structures.
        outputkernels::shapeRun<Vector> (inputs, count, outputs, limit, stage);
    }

    [[gnu::always_inline]] static void fastPow (const double* bases, double exponent, double* results, int count) noexcept
    {
        // fastPow takes the full width of Vector as its template argument, not the halved width
        // that the double kernels below use.
        powerkernels::fastPowRun<lanevectors::widthOf<Vector>> (bases, exponent, results, count);
    }

    // at the width of the target's vectors of doubles (half as many as its floats)
    static constexpr int doubles = lanevectors::widthOf<Vector> / 2;

    // With 4, 8 or 16 floats per vector this is 2, 4 or 8 doubles.
    [[gnu::always_inline]] static void tableLights (const double* levels, int count, const tablekernels::Table& table,
                                                    double* lights) noexcept
    {
        tablekernels::tableLightRun<doubles> (levels, count, table, lights);
    }

    [[gnu::always_inline]] static void lightTerms (const double* lightDb, int count, double inverseSaturation, double* excess,
                                                   double* reachable, double* reachableDb) noexcept
    {
        // Light terms run through vectorRun with tail padding 0.0 and three outputs, in the order
        // excess, reachable, reachableDb.
        vectorRun<doubles, LightTermsOf> (lightDb, count, 0.0, inverseSaturation, { excess, reachable, reachableDb });
    }
};

// One set of entry points per target: each inlines the kernels at its width
// into a function compiled for its instruction set, those over doubles at the
// width of its vectors of doubles (as many doubles as a vector of floats has
// floats, halved).
#define KESTROW_LANE_ENTRY_POINTS(name, attribute, width)                                                                    \
    namespace name                                                                                                           \
    {                                                                                                                        \
    using At = KernelsAt<Floats<width>>;                                                                                     \
    attribute void upsampleLong (const float* i, int c, float* d, const halfband::SplatDesign<12>& s) noexcept              \
    {                                                                                                                        \
        At::upsampleLong (i, c, d, s);                                                                                       \
    }                                                                                                                        \
    attribute void upsampleShort (const float* i, int c, float* d, const halfband::SplatDesign<6>& s) noexcept              \
    {                                                                                                                        \
        At::upsampleShort (i, c, d, s);                                                                                      \
    }                                                                                                                        \
    attribute void upsampleLongAudio (const float* i, int c, float* d, int t, const halfband::SplatDesign<12>& s) noexcept   \
    {                                                                                                                        \
        At::upsampleLongAudio (i, c, d, t, s);                                                                               \
    }                                                                                                                        \
    attribute void upsampleShortAudio (const float* i, int c, float* d, int t, const halfband::SplatDesign<6>& s) noexcept   \
    {                                                                                                                        \
        At::upsampleShortAudio (i, c, d, t, s);                                                                              \
    }                                                                                                                        \
    attribute void downsampleLong (const float* l, const float* e, int c, float* d, const halfband::SplatDesign<12>& s) noexcept \
    {                                                                                                                        \
        At::downsampleLong (l, e, c, d, s);                                                                                  \
    }                                                                                                                        \
    attribute void downsampleShort (const float* l, const float* e, int c, float* d, const halfband::SplatDesign<6>& s) noexcept \
    {                                                                                                                        \
        At::downsampleShort (l, e, c, d, s);                                                                                 \
    }                                                                                                                        \
    attribute void shapeOutputs (const outputkernels::Inputs& i, int c, const outputkernels::Outputs& s,                    \
                                 const outputkernels::DistortionLimit& l, const OutputStage& o) noexcept                     \
    {                                                                                                                        \
        At::shapeOutputs (i, c, s, l, o);                                                                                    \
    }                                                                                                                        \
    attribute void fastPow (const double* b, double x, double* r, int c) noexcept                                           \
    {                                                                                                                        \
        At::fastPow (b, x, r, c);                                                                                            \
    }                                                                                                                        \
    attribute void tableLights (const double* v, int c, const tablekernels::Table& t, double* l) noexcept                   \
    {                                                                                                                        \
        At::tableLights (v, c, t, l);                                                                                        \
    }                                                                                                                        \
    attribute void lightTerms (const double* l, int c, double s, double* e, double* r, double* d) noexcept                 \
    {                                                                                                                        \
        At::lightTerms (l, c, s, e, r, d);                                                                                   \
    }                                                                                                                        \
    const Kernels kernels { upsampleLong, upsampleShort, upsampleLongAudio, upsampleShortAudio, downsampleLong,            \
                            downsampleShort, shapeOutputs, fastPow, tableLights, lightTerms };                               \
    }

// Three entry-point sets with 4, 8 and 16 floats per vector; the sse2 set has no target attribute
// and is compiled for the baseline.
KESTROW_LANE_ENTRY_POINTS (sse2, , 4)
KESTROW_LANE_ENTRY_POINTS (avx2, __attribute__ ((target ("avx2"))), 8)
KESTROW_LANE_ENTRY_POINTS (avx512, __attribute__ ((target ("avx512f"))), 16)
#undef KESTROW_LANE_ENTRY_POINTS

const Kernels& kernelsOf (Target target) noexcept
{
    // Any target other than avx512 or avx2 falls through to the baseline kernels.
    switch (target)
    {
        case Target::avx512: return avx512::kernels;
        case Target::avx2: return avx2::kernels;
        case Target::sse2: break;
    }
    return sse2::kernels;
}

// The automatic choice, or the one KESTROW_LANES names.
Target initialTarget (const cpufeatures::CpuFeatures& features) noexcept
{
    // A KESTROW_LANES value matching a target's name is still limited to what the machine runs, so
    // naming avx512 on a machine without it gives avx2 or sse2; an unknown name falls through to
    // the automatic choice.
    if (const char* named = std::getenv ("KESTROW_LANES"))
        for (Target target : allTargets)
            if (std::strcmp (named, nameOf (target)) == 0)
                return widestRunningUpTo (target, features);
    // The automatic choice never goes past avx2; avx512 is used only when named or passed to
    // choose.
    return automaticChoice (features);
}

// The machine's features are read once, during static initialisation.
const cpufeatures::CpuFeatures thisMachine = cpufeatures::read();
Target current = Target::sse2;
} // namespace

// The baseline until the library's initialisation has chosen.
const Kernels* kernels = &sse2::kernels;

namespace
{
// Static initialisation makes the first choice and points kernels at it. thisMachine is defined
// earlier in this file, so it is read before this line runs; current and kernels start at the
// baseline until then.
const Target initiallyChosen = choose (initialTarget (thisMachine));
}

const char* nameOf (Target target) noexcept
{
    switch (target)
    {
        case Target::avx512: return "avx512";
        case Target::avx2: return "avx2";
        case Target::sse2: break;
    }
    // Unknown values take the baseline's name, as in kernelsOf.
    return "sse2";
}

bool runs (Target target, const cpufeatures::CpuFeatures& f) noexcept
{
    // avx2 needs SSE2, AVX and AVX2 and an operating system that saves the ymm registers.
    const bool avx2 = f.sse2 && f.avx && f.avx2 && f.osSavesYmm;
    switch (target)
    {
        // avx512 also needs FMA, AVX-512F and an operating system that saves the zmm registers.
        case Target::avx512: return avx2 && f.fma && f.avx512f && f.osSavesZmm;
        case Target::avx2: return avx2;
        case Target::sse2: break;
    }
    // The baseline runs on any x86-64 machine, so it never fails the check.
    return true;
}

Target widestRunningUpTo (Target wanted, const cpufeatures::CpuFeatures& features) noexcept
{
    // Steps down from the wanted target: avx512 on a machine without saved zmm registers gives
    // avx2 if that runs, else sse2.
    if (wanted == Target::avx512 && runs (Target::avx512, features))
        return Target::avx512;
    if (wanted != Target::sse2 && runs (Target::avx2, features))
        return Target::avx2;
    return Target::sse2;
}

Target automaticChoice (const cpufeatures::CpuFeatures& features) noexcept
{
    return widestRunningUpTo (Target::avx2, features);
}

bool isAvailable (Target target) noexcept
{
    // Checked against the features read once at start-up.
    return runs (target, thisMachine);
}

Target active() noexcept
{
    return current;
}

Target choose (Target target) noexcept
{
    // The stored target may be narrower than the one asked for; the kernels pointer follows it,
    // and the caller gets back what was actually chosen.
    current = widestRunningUpTo (target, thisMachine);
    kernels = &kernelsOf (current);
    return current;
}
} // namespace lanetargets
