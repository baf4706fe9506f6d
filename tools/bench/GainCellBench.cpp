// One gain cell at 48 kHz (fourfold oversampling): time per stereo host
// sample, linked and per channel, in Compress and in Limit; and the cost of a
// first and of a repeated calibration.

#include "engine/GainCell.h"
#include "tools/common/BenchSignal.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace
{
constexpr int blockSize = 512;

void processStereoCell (benchmark::State& state, bool linked, bool limit)
{
    constexpr double rate = 48000.0;
    static const BenchProgramme signal (rate);
    GainCell cell;
    cell.linkChannels = linked;
    cell.setParameters ({ 0.6, 0.4, limit }, true);
    cell.prepare (rate, 2, nullptr);

    std::vector<float> left (blockSize), right (blockSize);
    float* channels[] = { left.data(), right.data() };
    size_t position = 0;
    for (auto _ : state)
    {
        // refilling the block costs a few ns against about a microsecond per sample
        if (position + blockSize > signal.left.size())
            position = 0;
        std::copy_n (signal.left.begin() + static_cast<long> (position), blockSize, left.begin());
        std::copy_n (signal.right.begin() + static_cast<long> (position), blockSize, right.begin());
        position += blockSize;

        cell.process (channels, blockSize, nullptr);
        benchmark::DoNotOptimize (left.data());
        benchmark::DoNotOptimize (right.data());
    }
    // seconds per (sample * 1e-9): nanoseconds per stereo sample
    state.counters["ns_per_stereo_sample"] = benchmark::Counter (
        static_cast<double> (state.iterations()) * blockSize * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_GainCell48k_LinkedCompress (benchmark::State& state) { processStereoCell (state, true, false); }
void BM_GainCell48k_LinkedLimit (benchmark::State& state) { processStereoCell (state, true, true); }
void BM_GainCell48k_PerChannelCompress (benchmark::State& state) { processStereoCell (state, false, false); }
void BM_GainCell48k_PerChannelLimit (benchmark::State& state) { processStereoCell (state, false, true); }

// A calibration from scratch, bypassing the process-wide cache.
void BM_CalibrationFirst (benchmark::State& state)
{
    const double hostRate = static_cast<double> (state.range (0));
    const double oversampledRate = (hostRate < 64000.0 ? 4.0 : 2.0) * hostRate;
    const GainCell cell;
    for (auto _ : state)
    {
        CellCalibration calibration;
        cell.buildCalibration (oversampledRate, calibration);
        benchmark::DoNotOptimize (calibration.compressTable[100]);
    }
}

// A whole prepare at a rate whose calibration this process already holds.
void BM_CalibrationRepeatedPrepare (benchmark::State& state)
{
    const double hostRate = static_cast<double> (state.range (0));
    GainCell cell;
    cell.prepare (hostRate, 2, nullptr);
    for (auto _ : state)
    {
        cell.prepare (hostRate, 2, nullptr);
        benchmark::DoNotOptimize (cell.calibration.limitTable[100]);
    }
}
} // namespace

BENCHMARK (BM_GainCell48k_LinkedCompress)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_GainCell48k_LinkedLimit)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_GainCell48k_PerChannelCompress)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_GainCell48k_PerChannelLimit)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_CalibrationFirst)->Arg (48000)->Arg (96000)->Unit (benchmark::kMillisecond)->Iterations (3);
BENCHMARK (BM_CalibrationRepeatedPrepare)->Arg (48000)->Arg (96000)->Unit (benchmark::kMicrosecond);
