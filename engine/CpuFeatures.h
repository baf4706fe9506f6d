#pragma once

// What the processor offers the lane kernels and what the system saves of its
// registers on a task switch: the input of the lane targets' choice
// (engine/LaneTargets.h), read apart from it so that the choice can be tested
// for processors this machine is not.

namespace cpufeatures
{
struct CpuFeatures
{
    bool sse2 = false;
    bool avx = false;
    bool avx2 = false;
    bool fma = false;
    bool avx512f = false;
    // The system saves the 256-bit (YMM) state, and the 512-bit (ZMM and
    // mask) state as well: without it the instructions fault or lose bits.
    bool osSavesYmm = false;
    bool osSavesZmm = false;
};

// This processor's and system's features, from CPUID and XGETBV.
CpuFeatures read() noexcept;
} // namespace cpufeatures
