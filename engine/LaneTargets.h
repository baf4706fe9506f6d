#pragma once

// Run-time choice of the vector width for the gain cell's lane kernels. The
// plug-in is built for baseline x86-64 (SSE2); the kernels are also compiled
// for AVX2 and AVX-512. When the library loads, AVX2 is chosen where the
// processor and the system run it, SSE2 elsewhere; AVX-512 is never chosen on
// its own: the machine that tests the plug-in may lack it and no emulator at
// hand runs it, so what it runs is not sure to have been run (and it was no
// faster here). Every target does the same IEEE operations in the same order
// on each lane (no fused multiply-add), so the output does not depend on the
// choice.
//
// KESTROW_LANES=sse2|avx2|avx512 in the environment names the target instead
// (a target the machine cannot run falls back to the widest one below it).

#include "engine/CpuFeatures.h"
#include "engine/HalfBandKernels.h"
#include "engine/OutputKernels.h"
#include "engine/TableKernels.h"

namespace lanetargets
{
enum class Target
{
    sse2,
    avx2,
    avx512
};

constexpr Target allTargets[] { Target::sse2, Target::avx2, Target::avx512 };

const char* nameOf (Target target) noexcept;

// Whether a processor and system with these features run the target's
// kernels: AVX2 needs the AVX and AVX2 instructions and the YMM state saved;
// AVX-512 needs that, AVX-512F, the ZMM state saved, and FMA (which clang's
// AVX-512F target takes in, though no kernel multiplies and adds in one).
bool runs (Target target, const cpufeatures::CpuFeatures& features) noexcept;

// The widest target up to wanted that such a processor and system run.
Target widestRunningUpTo (Target wanted, const cpufeatures::CpuFeatures& features) noexcept;

// The target chosen when the environment names none: AVX2 where it runs,
// else SSE2.
Target automaticChoice (const cpufeatures::CpuFeatures& features) noexcept;

// Whether this processor and system can run the target's kernels.
bool isAvailable (Target target) noexcept;

// The kernels in use.
Target active() noexcept;

// Makes later calls use target's kernels (falling back to the widest
// available one below it) and returns the target now in use. For tests and
// tools, between blocks: not while another thread processes.
Target choose (Target target) noexcept;

// The kernels of one target.
struct Kernels
{
    void (*upsampleLong) (const float* input, int count, float* destination, const halfband::SplatDesign<12>& design) noexcept;
    void (*upsampleShort) (const float* input, int count, float* destination, const halfband::SplatDesign<6>& design) noexcept;
    // The audio chains alone, destination entries stride floats apart.
    void (*upsampleLongAudio) (const float* input, int count, float* destination, int stride,
                               const halfband::SplatDesign<12>& design) noexcept;
    void (*upsampleShortAudio) (const float* input, int count, float* destination, int stride,
                                const halfband::SplatDesign<6>& design) noexcept;
    void (*downsampleLong) (const float* later, const float* earlier, int count, float* destination,
                            const halfband::SplatDesign<12>& design) noexcept;
    void (*downsampleShort) (const float* later, const float* earlier, int count, float* destination,
                             const halfband::SplatDesign<6>& design) noexcept;
    void (*shapeOutputs) (const outputkernels::Inputs& inputs, int count, const outputkernels::Outputs& outputs,
                          const outputkernels::DistortionLimit& limit, const OutputStage& stage) noexcept;
    // results[i] = fastPow (bases[i], exponent), i from 0 to count - 1
    void (*fastPow) (const double* bases, double exponent, double* results, int count) noexcept;
    // lights[i] = the table's light at levels[i] (TableKernels.h) at the
    // target's width, i from 0 to count - 1: every width gives the bits of the
    // scalar lookup.
    void (*tableLights) (const double* levels, int count, const tablekernels::Table& table, double* lights) noexcept;
    // The terms of a light (LightTerms.h) of lightDb[i] at the target's width
    // into excess[i], reachable[i] and reachableDb[i], i from 0 to count - 1.
    void (*lightTerms) (const double* lightDb, int count, double inverseSaturation, double* excess, double* reachable,
                        double* reachableDb) noexcept;
};

// The kernels in use: set when the library loads, changed only by choose().
extern const Kernels* kernels;
} // namespace lanetargets
