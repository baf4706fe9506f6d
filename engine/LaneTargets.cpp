// The lane kernels compiled for each target, and the choice among them. This
// file is compiled for baseline x86-64; only the functions marked with a
// target attribute use wider instructions, and nothing else here does, so no
// shared inline function is compiled for a wider target.

// The wider kernels take and return vectors only between always-inlined
// functions, never across a call, so the calling convention of such vectors
// does not matter here.
#pragma GCC diagnostic ignored "-Wpsabi"

#include "engine/LaneTargets.h"
#include "engine/PowerKernels.h"

#include <cstdlib>
#include <cstring>

namespace lanetargets
{
namespace
{
using lanevectors::Floats;

template <typename Vector>
struct KernelsAt
{
    [[gnu::always_inline]] static void upsampleLong (const float* input, int count, float* destination,
                                                     const halfband::SplatDesign<12>& design) noexcept
    {
        halfband::upsampleRun<12, Vector> (input, count, destination, design);
    }

    [[gnu::always_inline]] static void upsampleShort (const float* input, int count, float* destination,
                                                      const halfband::SplatDesign<6>& design) noexcept
    {
        halfband::upsampleRun<6, Vector> (input, count, destination, design);
    }

    [[gnu::always_inline]] static void downsampleLong (const float* later, const float* earlier, int count,
                                                       float* destination, const halfband::SplatDesign<12>& design) noexcept
    {
        halfband::downsampleRun<12, Vector> (later, earlier, count, destination, design);
    }

    [[gnu::always_inline]] static void downsampleShort (const float* later, const float* earlier, int count,
                                                        float* destination, const halfband::SplatDesign<6>& design) noexcept
    {
        halfband::downsampleRun<6, Vector> (later, earlier, count, destination, design);
    }

    [[gnu::always_inline]] static void shapeOutputs (const outputkernels::Inputs& inputs, int count, float* shaped,
                                                     const outputkernels::DistortionLimit& limit, const OutputStage& stage) noexcept
    {
        outputkernels::shapeRun<Vector> (inputs, count, shaped, limit, stage);
    }

    [[gnu::always_inline]] static void fastPow (const double* bases, double exponent, double* results, int count) noexcept
    {
        powerkernels::fastPowRun<lanevectors::widthOf<Vector>> (bases, exponent, results, count);
    }
};

// One set of entry points per target: each inlines the kernels at its width
// into a function compiled for its instruction set.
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
    attribute void downsampleLong (const float* l, const float* e, int c, float* d, const halfband::SplatDesign<12>& s) noexcept \
    {                                                                                                                        \
        At::downsampleLong (l, e, c, d, s);                                                                                  \
    }                                                                                                                        \
    attribute void downsampleShort (const float* l, const float* e, int c, float* d, const halfband::SplatDesign<6>& s) noexcept \
    {                                                                                                                        \
        At::downsampleShort (l, e, c, d, s);                                                                                 \
    }                                                                                                                        \
    attribute void shapeOutputs (const outputkernels::Inputs& i, int c, float* s, const outputkernels::DistortionLimit& l,  \
                                 const OutputStage& o) noexcept                                                              \
    {                                                                                                                        \
        At::shapeOutputs (i, c, s, l, o);                                                                                    \
    }                                                                                                                        \
    attribute void fastPow (const double* b, double x, double* r, int c) noexcept                                           \
    {                                                                                                                        \
        At::fastPow (b, x, r, c);                                                                                            \
    }                                                                                                                        \
    const Kernels kernels { upsampleLong, upsampleShort, downsampleLong, downsampleShort, shapeOutputs, fastPow };           \
    }

KESTROW_LANE_ENTRY_POINTS (sse2, , 4)
KESTROW_LANE_ENTRY_POINTS (avx2, __attribute__ ((target ("avx2"))), 8)
KESTROW_LANE_ENTRY_POINTS (avx512, __attribute__ ((target ("avx512f"))), 16)
#undef KESTROW_LANE_ENTRY_POINTS

const Kernels& kernelsOf (Target target) noexcept
{
    switch (target)
    {
        case Target::avx512: return avx512::kernels;
        case Target::avx2: return avx2::kernels;
        case Target::sse2: break;
    }
    return sse2::kernels;
}

Target widestAvailableUpTo (Target target) noexcept
{
    if (target == Target::avx512 && isAvailable (Target::avx512))
        return Target::avx512;
    if (target != Target::sse2 && isAvailable (Target::avx2))
        return Target::avx2;
    return Target::sse2;
}

// The widest target, or the one KESTROW_LANES names.
Target initialTarget() noexcept
{
    Target wanted = Target::avx512;
    if (const char* named = std::getenv ("KESTROW_LANES"))
        for (Target target : allTargets)
            if (std::strcmp (named, nameOf (target)) == 0)
                wanted = target;
    return widestAvailableUpTo (wanted);
}

Target current = Target::sse2;
} // namespace

// The baseline until the library's initialisation has chosen.
const Kernels* kernels = &sse2::kernels;

namespace
{
const Target initiallyChosen = choose (initialTarget());
}

const char* nameOf (Target target) noexcept
{
    switch (target)
    {
        case Target::avx512: return "avx512";
        case Target::avx2: return "avx2";
        case Target::sse2: break;
    }
    return "sse2";
}

bool isAvailable (Target target) noexcept
{
    __builtin_cpu_init();
    switch (target)
    {
        case Target::avx512: return __builtin_cpu_supports ("avx512f");
        case Target::avx2: return __builtin_cpu_supports ("avx2");
        case Target::sse2: break;
    }
    return true;
}

Target active() noexcept
{
    return current;
}

Target choose (Target target) noexcept
{
    current = widestAvailableUpTo (target);
    kernels = &kernelsOf (current);
    return current;
}
} // namespace lanetargets
