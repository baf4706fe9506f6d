// The processor's features from CPUID, and the register state the system
// saves from XGETBV (read only where CPUID says the system has enabled it).
// <cpuid.h> comes with GCC and clang on Linux and with MinGW on Windows.

#include "engine/CpuFeatures.h"

#include <cpuid.h>
#include <cstdint>

namespace cpufeatures
{
namespace
{
// Bits of CPUID leaf 1 (EDX, ECX) and leaf 7, sub-leaf 0 (EBX).
constexpr unsigned leaf1EdxSse2 = 1u << 26;
constexpr unsigned leaf1EcxFma = 1u << 12;
constexpr unsigned leaf1EcxOsXsave = 1u << 27;
constexpr unsigned leaf1EcxAvx = 1u << 28;
constexpr unsigned leaf7EbxAvx2 = 1u << 5;
constexpr unsigned leaf7EbxAvx512f = 1u << 16;

// Bits of XCR0: the SSE and AVX (upper YMM) state; the AVX-512 mask, upper
// ZMM and high ZMM state.
constexpr std::uint64_t ymmState = 0x06;
constexpr std::uint64_t zmmState = 0xe0;

std::uint64_t extendedControlRegister0() noexcept
{
    unsigned low = 0, high = 0;
    __asm__ volatile ("xgetbv" : "=a"(low), "=d"(high) : "c"(0u));
    return (static_cast<std::uint64_t> (high) << 32) | low;
}

bool has (std::uint64_t bits, std::uint64_t wanted) noexcept
{
    return (bits & wanted) == wanted;
}
} // namespace

CpuFeatures read() noexcept
{
    CpuFeatures features;
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid (1, &eax, &ebx, &ecx, &edx) == 0)
        return features;
    features.sse2 = (edx & leaf1EdxSse2) != 0;
    features.avx = (ecx & leaf1EcxAvx) != 0;
    features.fma = (ecx & leaf1EcxFma) != 0;
    if ((ecx & leaf1EcxOsXsave) != 0)
    {
        const std::uint64_t saved = extendedControlRegister0();
        features.osSavesYmm = has (saved, ymmState);
        features.osSavesZmm = has (saved, ymmState | zmmState);
    }
    if (__get_cpuid_count (7, 0, &eax, &ebx, &ecx, &edx) != 0)
    {
        features.avx2 = (ebx & leaf7EbxAvx2) != 0;
        features.avx512f = (ebx & leaf7EbxAvx512f) != 0;
    }
    return features;
}
} // namespace cpufeatures
