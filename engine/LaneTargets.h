#pragma once

// Run-time choice of the vector width for the gain cell's lane kernels. The
// plug-in is built for baseline x86-64 (SSE2); the kernels are also compiled
// for AVX2 and AVX-512 and the widest one the processor and the system
// support is chosen when the library loads. Every target does the same IEEE
// operations in the same order on each lane (no fused multiply-add), so the
// output does not depend on the choice.
//
// KESTROW_LANES=sse2|avx2|avx512 in the environment narrows the choice (a
// target the machine lacks falls back to the widest one below it).

#include "engine/HalfBandKernels.h"
#include "engine/OutputKernels.h"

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
    void (*downsampleLong) (const float* later, const float* earlier, int count, float* destination,
                            const halfband::SplatDesign<12>& design) noexcept;
    void (*downsampleShort) (const float* later, const float* earlier, int count, float* destination,
                             const halfband::SplatDesign<6>& design) noexcept;
    void (*shapeOutputs) (const outputkernels::Inputs& inputs, int count, float* shaped,
                          const outputkernels::DistortionLimit& limit, const OutputStage& stage) noexcept;
    // results[i] = fastPow (bases[i], exponent), i from 0 to count - 1
    void (*fastPow) (const double* bases, double exponent, double* results, int count) noexcept;
    // results[i] = log10 (values[i]) by SLEEF's 1-ulp function at the
    // target's width, i from 0 to count - 1. For values above zero (infinity
    // included) every width gives the same bits on a machine; for zero,
    // negative values and NaN they may differ.
    void (*log10) (const double* values, double* results, int count) noexcept;
};

// The kernels in use: set when the library loads, changed only by choose().
extern const Kernels* kernels;
} // namespace lanetargets
