// The Hushel stage on its own: ns per stereo sample at 48 and 96 kHz, with all
// five sections on, steady and while every section crossfades, at host blocks
// of 32 and 512 samples.

#include "engine/HushelStage.h"
#include "engine/SampleMath.h"

#include <benchmark/benchmark.h>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

#include <cmath>
#include <string>
#include <vector>

namespace
{
using samplemath::pi;

// The audio thread runs blocks with denormals flushed; so does the benchmark.
void flushDenormals()
{
#if defined(__SSE__)
    _mm_setcsr (_mm_getcsr() | 0x8040);
#endif
}

HushelSettings allSections (double highShelfDb)
{
    HushelSettings s;
    s.on = true;
    s.highPassHz = 70.0;
    s.lowShelfHz = 110.0;
    s.lowShelfDb = 4.0;
    s.midHz = 1600.0;
    s.midDb = -3.0;
    s.highShelfHz = 12000.0;
    s.highShelfDb = highShelfDb;
    s.lowPassHz = 18000.0;
    return s;
}

// With `crossfading`, every block asks for another high-shelf gain and another
// bell frequency, so the stage keeps crossfading.
void processHushel (benchmark::State& state, double rate, int block, bool crossfading)
{
    flushDenormals();
    std::vector<float> left ((size_t) block), right ((size_t) block);
    for (int i = 0; i < block; ++i)
    {
        left[(size_t) i] = (float) (0.3 * std::sin (2.0 * pi * 220.0 * i / rate));
        right[(size_t) i] = (float) (0.3 * std::sin (2.0 * pi * 1310.0 * i / rate));
    }
    HushelStage stage;
    stage.setSettings (allSections (6.0));
    stage.prepare (rate, 2);
    float* const channels[2] { left.data(), right.data() };
    int blockCount = 0;
    for (auto _ : state)
    {
        if (crossfading)
        {
            auto s = allSections ((blockCount % 2) == 0 ? 6.0 : 2.0);
            s.midHz = (blockCount % 2) == 0 ? 1600.0 : 3200.0;
            stage.setSettings (s);
        }
        ++blockCount;
        stage.process (channels, block);
        benchmark::DoNotOptimize (left.data());
        benchmark::DoNotOptimize (right.data());
    }
    const double samples = (double) state.iterations() * block;
    state.counters["ns_per_stereo_sample"] = benchmark::Counter (samples * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

const bool registered = [] {
    for (double rate : { 48000.0, 96000.0 })
        for (bool crossfading : { false, true })
            for (int block : { 32, 512 })
            {
                const std::string name = "BM_Hushel/" + std::to_string ((int) rate) + "Hz/AllSections"
                                       + (crossfading ? "/Crossfading" : "/Steady") + "/block" + std::to_string (block);
                benchmark::RegisterBenchmark (name.c_str(), [=] (benchmark::State& s) {
                    processHushel (s, rate, block, crossfading);
                })->Unit (benchmark::kMicrosecond);
            }
    return true;
}();
} // namespace
