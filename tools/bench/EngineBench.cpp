// The whole compressor engine, as the processor runs it: ns per stereo host
// sample and the real-time factor, at 44.1, 48 and 96 kHz, in Stereo, Dual L/R
// and Mid/Side, with the key filter sections on, detecting from the input or
// from an external key, at host blocks of 32 and 512 samples; and the key
// filter chain on its own.

#include "engine/CompressorEngine.h"

#include <benchmark/benchmark.h>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr double pi = 3.141592653589793;

// Four seconds of test signal at the given rate: two programme tones under a slow level swing with
// a little noise, plus a separate key pair that only the external-key cases read.
struct Programme
{
    std::vector<float> left, right, keyLeft, keyRight;

    explicit Programme (double rate)
    {
        // At 48 kHz this is 192000 samples per channel; the cast drops any fraction.
        const size_t length = (size_t) (rate * 4.0);
        for (auto* v : { &left, &right, &keyLeft, &keyRight })
            v->resize (length);
        unsigned noise = 777u;
        for (size_t i = 0; i < length; ++i)
        {
            const double t = (double) i / rate;
            // The sine keeps the level between 0.05 and 0.55, swinging at 0.7 Hz, so the
            // compressor works by varying amounts across the signal.
            const double swing = 0.3 + 0.25 * std::sin (2.0 * pi * 0.7 * t);
            noise = noise * 1664525u + 1013904223u;
            // The top 24 bits of the generator over 2^24 give a value in [0, 1); after centring
            // and scaling, the hiss stays within ±0.01.
            const double hiss = 0.02 * ((double) (noise >> 8) / 16777216.0 - 0.5);
            left[i] = (float) (swing * std::sin (2.0 * pi * 220.0 * t) + hiss);
            // Subtracting the hiss on the right makes the noise opposite in sign between the
            // channels.
            right[i] = (float) (0.8 * swing * std::sin (2.0 * pi * 1310.0 * t) - hiss);
            // A 90 Hz tone whose level moves between 0 and 0.4 at 2 Hz.
            keyLeft[i] = (float) (0.4 * std::sin (2.0 * pi * 90.0 * t) * (0.5 + 0.5 * std::sin (2.0 * pi * 2.0 * t)));
            keyRight[i] = (float) (0.3 * std::sin (2.0 * pi * 160.0 * t) + hiss);
        }
    }
};

// The audio thread runs blocks with denormals flushed; so does the benchmark.
void flushDenormals()
{
#if defined(__SSE__)
    _mm_setcsr (_mm_getcsr() | 0x8040);
#endif
}

KeyFilterSettings keySections (bool externalKey)
{
    KeyFilterSettings k;
    k.highPassHz = 80.0;
    k.highPassSlope = 24;
    k.lowShelfOn = true;
    k.lowShelfDb = -3.0;
    k.bellOn = true;
    k.bellHz = 2500.0;
    k.bellDb = 4.0;
    k.highShelfOn = true;
    k.highShelfDb = 2.0;
    k.lowPassOn = true;
    k.lowPassHz = 12000.0;
    k.emphasisDb = 3.0;
    k.externalKey = externalKey;
    return k;
}

// Sets up one engine with the processor's kind of settings, then times whole process calls on
// consecutive blocks of the programme. Each iteration is one host block, so the counters divide by
// samples rather than by iterations.
void processEngine (benchmark::State& state, double rate, int mode, bool externalKey, int block)
{
    flushDenormals();
    const Programme signal (rate);
    auto engine = std::make_unique<CompressorEngine>();
    engine->channelSettings[0] = { 0.6, 0.4, false };
    engine->channelSettings[1] = { 0.55, 0.4, false };
    engine->stereoMode = mode;
    engine->keySettings = keySections (externalKey);
    engine->mix = 0.9f;
    engine->matchEnabled = true;
    engine->grHistoryCaptureEnabled = true;
    // Prepared for the benchmark's block size before reset, and every process call below uses
    // exactly that size.
    engine->prepare (rate, 2, block);
    engine->reset();

    std::vector<float> left ((size_t) block), right ((size_t) block);
    float* const channels[2] { left.data(), right.data() };
    size_t position = 0;
    for (auto _ : state)
    {
        // Wraps before a block would run past the end. At 44.1 kHz the 176400 samples hold 344
        // whole blocks of 512, so the last 272 are never used; at 48 kHz, 375 blocks fit exactly.
        if (position + (size_t) block > signal.left.size())
            position = 0;
        std::copy_n (signal.left.begin() + (long) position, block, left.begin());
        std::copy_n (signal.right.begin() + (long) position, block, right.begin());
        // The key pointers index the programme at the same position, and the wrap above leaves a
        // full block readable behind them. They are null when detecting from the input.
        engine->keyInputs[0] = externalKey ? signal.keyLeft.data() + position : nullptr;
        engine->keyInputs[1] = externalKey ? signal.keyRight.data() + position : nullptr;
        position += (size_t) block;

        engine->process (channels, block);
        // Keeps the processed buffers observable, so the call is not dropped as dead code.
        benchmark::DoNotOptimize (left.data());
        benchmark::DoNotOptimize (right.data());
    }
    const double samples = (double) state.iterations() * block;
    // kIsRate divides by the elapsed seconds and kInvert flips the result, giving ns per sample.
    // For example, 512000 samples in 0.05 s gives 0.05 / 0.000512 ≈ 97.7 ns.
    state.counters["ns_per_stereo_sample"] = benchmark::Counter (samples * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    // Seconds of audio per second of processing.
    state.counters["realtime_factor"] = benchmark::Counter (samples / rate, benchmark::Counter::kIsRate);
}

// Runs during static initialisation and registers 36 cases: 3 rates × 3 modes × 2 key sources × 2
// block sizes.
const bool registered = [] {
    // Labels indexed by the same number that is written to stereoMode.
    const char* modeNames[3] { "Stereo", "DualLR", "MidSide" };
    for (double rate : { 44100.0, 48000.0, 96000.0 })
        for (int mode = 0; mode < 3; ++mode)
            for (bool externalKey : { false, true })
                for (int block : { 32, 512 })
                {
                    // For example, BM_Engine/44100Hz/MidSide/ExternalKey/block32; the cast keeps
                    // ".0" out of the rate.
                    const std::string name = "BM_Engine/" + std::to_string ((int) rate) + "Hz/" + modeNames[mode]
                                           + (externalKey ? "/ExternalKey" : "/KeySections") + "/block"
                                           + std::to_string (block);
                    // The lambda copies the loop values, so each registered case keeps its own
                    // rate, mode, key source and block.
                    benchmark::RegisterBenchmark (name.c_str(), [=] (benchmark::State& s) {
                        processEngine (s, rate, mode, externalKey, block);
                    })->Unit (benchmark::kMicrosecond);
                }
    return true;
}();
} // namespace

namespace
{
// The key filter chain alone, every section on, stereo at 48 kHz.
void BM_KeyFilterChain48k (benchmark::State& state)
{
    flushDenormals();
    constexpr double rate = 48000.0;
    constexpr int block = 512;
    const Programme signal (rate);
    KeyFilterChain chain;
    chain.prepare (rate, block);
    chain.setSettings (keySections (false), false);
    chain.reset();

    size_t position = 0;
    for (auto _ : state)
    {
        if (position + block > signal.left.size())
            position = 0;
        // Reads straight from the programme without copying, so unlike the engine cases no buffer
        // refill is timed.
        const float* inputs[2] { signal.left.data() + position, signal.right.data() + position };
        position += block;
        // Keeps the chain's return value alive; the chain runs with two channels and no key input.
        benchmark::DoNotOptimize (chain.process (inputs, nullptr, 2, block));
    }
    state.counters["ns_per_stereo_sample"] = benchmark::Counter ((double) state.iterations() * block * 1e-9,
                                                                 benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK (BM_KeyFilterChain48k);
} // namespace
