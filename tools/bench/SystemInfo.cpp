// The machine's description (CPU model, instruction sets, usable cores), the
// process's resident memory and pinning to a core.

#include "tools/bench/SystemInfo.h"

#include <sched.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <thread>

namespace
{
std::string firstLineOf (const char* path)
{
    // An unreadable file leaves the returned line empty.
    std::ifstream in (path);
    std::string line;
    std::getline (in, line);
    return line;
}

std::string cpuModel()
{
    std::ifstream in ("/proc/cpuinfo");
    // rfind from position 0 tests for a prefix. The value starts two characters after the colon,
    // skipping the colon and its following space.
    for (std::string line; std::getline (in, line);)
        if (line.rfind ("model name", 0) == 0)
            return line.substr (line.find (':') + 2);
    return "unknown CPU";
}

std::string instructionSets()
{
    // SSE2 is listed unconditionally; the other sets are probed only in x86-64 builds.
    std::string sets = "SSE2";
#if defined(__x86_64__)
    __builtin_cpu_init();
    if (__builtin_cpu_supports ("avx2"))
        sets += " AVX2";
    if (__builtin_cpu_supports ("fma"))
        sets += " FMA";
    if (__builtin_cpu_supports ("avx512f"))
        sets += " AVX-512";
#endif
    return sets;
}

int usableCores()
{
    cpu_set_t set;
    // Counts the cores in the affinity mask, which can be fewer than hardware_concurrency reports.
    // Returns 0 if the mask cannot be read.
    return sched_getaffinity (0, sizeof set, &set) == 0 ? CPU_COUNT (&set) : 0;
}
} // namespace

std::vector<std::string> describeSystem()
{
    utsname system {};
    uname (&system);
    std::ostringstream cpu, load, build;
    cpu << "CPU:   " << cpuModel() << ", " << std::thread::hardware_concurrency() << " logical cores (" << usableCores()
        << " usable by this run), " << instructionSets() << " available; Linux " << system.release;
    load << "Load:  " << firstLineOf ("/proc/loadavg") << " (1, 5, 15 min) at start: other work shares the machine";
    // KESTROW_BUILD_TYPE and KESTROW_CXX_FLAGS must be defined by the build for this to compile.
    build << "Build: " << KESTROW_BUILD_TYPE << ", GCC " << __VERSION__ << ", flags '" << KESTROW_CXX_FLAGS
          << "', engine -ffp-contract=off, baseline x86-64";
    return { cpu.str(), load.str(), build.str() };
}

double residentKib()
{
    std::ifstream in ("/proc/self/statm");
    long pages = 0, resident = 0;
    in >> pages >> resident;
    // The second statm field is resident pages: 3000 pages of 4096 bytes give 12000 KiB. A failed
    // read leaves 0.
    return static_cast<double> (resident) * static_cast<double> (sysconf (_SC_PAGESIZE)) / 1024.0;
}

bool pinToCore (int core)
{
    cpu_set_t set;
    CPU_ZERO (&set);
    CPU_SET (core, &set);
    // Returns false if the system rejects the mask, for example for a core outside the allowed
    // set.
    return sched_setaffinity (0, sizeof set, &set) == 0;
}
