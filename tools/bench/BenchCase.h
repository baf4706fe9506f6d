#pragma once

// One row of the benchmark table: a host rate and block size, a stereo mode,
// Compress or Limit, what the key does, and whether the stereo mode keeps
// switching, the plug-in is bypassed or the input falls silent after the
// programme; and the timing both the in-process and the bundle runs share.

#include "tools/common/ProgrammeCase.h"

#include <time.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

struct BenchCase
{
    double rate = 48000.0;
    int block = 512;
    int stereoMode = 0; // 0 Stereo, 1 Dual L/R, 2 Mid/Side
    bool limit = false;
    KeyUse key = KeyUse::off;
    bool switching = false; // Stereo and Dual L/R in turn, a switch every 50 ms
    bool bypassed = false;
    bool silence = false; // the programme once, then silence, timed from silenceBeforeTiming into it

    // The row's label, also what --filter matches: "48000 512 Stereo Compress key-on".
    std::string name() const;

    // The stereo mode in force at a programme position (in samples).
    int stereoModeAt (size_t position) const;
};

// Every row of the table, or for a quick run the rows at 48 kHz with blocks of
// 512 and one Stereo row at 96 kHz.
std::vector<BenchCase> benchCases (bool quick);

// Seconds of silence a silence row runs untimed after the programme: what it
// times is the state a track's silent stretch has reached by then.
constexpr double silenceBeforeTiming = 8.0;

struct BenchTiming
{
    int repetitions = 5;
    double secondsPerRepetition = 0.2; // of audio
    double warmUpSeconds = 0.2;        // of audio, run before measuring
};

struct Measurement
{
    double nsPerSample = 0.0; // per stereo host sample
    double realtimeFactor = 0.0;
};

// CPU time of the calling thread in nanoseconds: unlike the wall clock it does
// not count the time other work on a shared machine holds the core.
inline double threadCpuNs()
{
    timespec now {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double> (now.tv_sec) * 1e9 + static_cast<double> (now.tv_nsec);
}

// Runs process (programme position, silent) block after block, first to warm
// up, then in repetitions timed by the thread's CPU time, and keeps the fastest
// repetition: on a shared machine the least disturbed run is the truest figure.
// A block with silent set is a block of zeros. A silence row warms up with the
// whole programme and then silenceBeforeTiming of silence, and its repetitions
// follow on in silence.
template <typename ProcessBlock>
Measurement measureBlocks (const BenchCase& c, const BenchTiming& timing, size_t programmeLength, ProcessBlock&& process)
{
    const auto block = static_cast<size_t> (c.block);
    size_t position = 0;
    bool silent = false;
    const auto run = [&] (double seconds) {
        const auto blocks = std::max<size_t> (1, static_cast<size_t> (seconds * c.rate) / block);
        for (size_t b = 0; b < blocks; ++b)
        {
            if (position + block > programmeLength)
                position = 0;
            process (position, silent);
            position += block;
        }
        return blocks * block;
    };

    if (c.silence)
    {
        run (static_cast<double> (programmeLength) / c.rate);
        silent = true;
        run (silenceBeforeTiming);
    }
    else
        run (timing.warmUpSeconds);
    double best = 0.0;
    for (int r = 0; r < timing.repetitions; ++r)
    {
        const double start = threadCpuNs();
        const size_t samples = run (timing.secondsPerRepetition);
        const double ns = (threadCpuNs() - start) / static_cast<double> (samples);
        best = r == 0 ? ns : std::min (best, ns);
    }
    return { best, 1e9 / (best * c.rate) };
}
