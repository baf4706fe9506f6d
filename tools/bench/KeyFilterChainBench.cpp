// The key filter chain on its own, every section on (the whole engine is
// measured by kestrow-bench-table).

#include "engine/KeyFilterChain.h"
#include "tools/common/BenchSignal.h"
#include "tools/bench/DenormalsFlushed.h"

#include <benchmark/benchmark.h>

namespace
{
// The key filter chain alone, every section on, stereo at 48 kHz.
void BM_KeyFilterChain48k (benchmark::State& state)
{
    const DenormalsFlushed flushed;
    constexpr double rate = 48000.0;
    constexpr int block = 512;
    const BenchProgramme signal (rate);
    KeyFilterChain chain;
    chain.prepare (rate, block);
    chain.setSettings (allKeySections (false), false);
    chain.reset();

    size_t position = 0;
    for (auto _ : state)
    {
        if (position + block > signal.left.size())
            position = 0;
        const float* inputs[2] { signal.left.data() + position, signal.right.data() + position };
        position += block;
        benchmark::DoNotOptimize (chain.process (inputs, nullptr, 2, block));
    }
    state.counters["ns_per_stereo_sample"] = benchmark::Counter ((double) state.iterations() * block * 1e-9,
                                                                 benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK (BM_KeyFilterChain48k);
} // namespace
