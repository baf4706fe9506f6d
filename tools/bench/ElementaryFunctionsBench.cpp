// The engine's elementary functions (engine/ElementaryFunctions.h) beside the
// C library's: nanoseconds per value over a run of 1024 independent values in
// the range the engine feeds each function, for the C library's scalar call,
// the engine's scalar call, two lanes at the baseline (SSE2) and, where the
// processor has them, four lanes with AVX2 and eight with AVX-512.

// Vectors pass only between always-inlined functions inside one function
// compiled for their width.
#pragma GCC diagnostic ignored "-Wpsabi"

#include "engine/ElementaryFunctions.h"
#include "tools/common/Noise.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{
constexpr int runLength = 1024;

// The engine's function and the C library's, as callables over any lane type.
#define KESTROW_FUNCTION_PAIR(name, library)                                                \
    struct name##Function                                                                     \
    {                                                                                         \
        template <typename V>                                                                 \
        [[gnu::always_inline]] V operator() (V x) const noexcept                              \
        {                                                                                     \
            return elementary::name (x);                                                      \
        }                                                                                     \
        static double ofLibrary (double x) noexcept { return library (x); }                   \
    };

KESTROW_FUNCTION_PAIR (exp, std::exp)
KESTROW_FUNCTION_PAIR (expm1, std::expm1)
KESTROW_FUNCTION_PAIR (log, std::log)
KESTROW_FUNCTION_PAIR (log1p, std::log1p)
KESTROW_FUNCTION_PAIR (log10, std::log10)
KESTROW_FUNCTION_PAIR (exp10, [] (double x) { return std::pow (10.0, x); })
KESTROW_FUNCTION_PAIR (sin, std::sin)
KESTROW_FUNCTION_PAIR (tan, std::tan)
#undef KESTROW_FUNCTION_PAIR

template <typename Function, typename V>
[[gnu::always_inline]] inline void overRun (const double* values, double* results) noexcept
{
    for (int i = 0; i < runLength; i += lanevectors::widthOf<V>)
        lanevectors::store (results + i, Function() (lanevectors::load<V> (values + i)));
}

template <typename Function>
void pairRun (const double* values, double* results) noexcept
{
    overRun<Function, lanevectors::Doubles<2>> (values, results);
}

template <typename Function>
__attribute__ ((target ("avx2"))) void fourRun (const double* values, double* results) noexcept
{
    overRun<Function, lanevectors::Doubles<4>> (values, results);
}

template <typename Function>
__attribute__ ((target ("avx512f"))) void eightRun (const double* values, double* results) noexcept
{
    overRun<Function, lanevectors::Doubles<8>> (values, results);
}

template <typename Function>
void libraryRun (const double* values, double* results) noexcept
{
    for (int i = 0; i < runLength; ++i)
        results[i] = Function::ofLibrary (values[i]);
}

template <typename Function>
void scalarRun (const double* values, double* results) noexcept
{
    for (int i = 0; i < runLength; ++i)
        results[i] = Function() (values[i]);
}

// runLength values spread over [low, high)
std::vector<double> inputs (double low, double high)
{
    Noise noise (7);
    std::vector<double> values (runLength);
    for (double& value : values)
        value = low + (high - low) * (double) noise.unit();
    return values;
}

void measure (benchmark::State& state, void (*run) (const double*, double*), const std::vector<double>& values)
{
    std::vector<double> results (runLength);
    for (auto _ : state)
    {
        run (values.data(), results.data());
        benchmark::DoNotOptimize (results.data());
        benchmark::ClobberMemory();
    }
    state.counters["ns_per_value"] = benchmark::Counter ((double) state.iterations() * runLength * 1e-9,
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

template <typename Function>
void registerFunction (const char* name, double low, double high)
{
    const std::vector<double> values = inputs (low, high);
    const std::string prefix = std::string ("BM_") + name;
    benchmark::RegisterBenchmark ((prefix + "/library").c_str(), measure, libraryRun<Function>, values);
    benchmark::RegisterBenchmark ((prefix + "/scalar").c_str(), measure, scalarRun<Function>, values);
    benchmark::RegisterBenchmark ((prefix + "/sse2x2").c_str(), measure, pairRun<Function>, values);
    __builtin_cpu_init();
    if (__builtin_cpu_supports ("avx2"))
        benchmark::RegisterBenchmark ((prefix + "/avx2x4").c_str(), measure, fourRun<Function>, values);
    if (__builtin_cpu_supports ("avx512f"))
        benchmark::RegisterBenchmark ((prefix + "/avx512x8").c_str(), measure, eightRun<Function>, values);
}

// Each function over the range the engine feeds it: the element's exp of its
// charging step and its smoothing coefficients, the lights' expm1 up to about
// 60 dB of light in nepers, log of the element's 1 + G mantissa, the
// reservoir's log1p, the tables' and the element's log10 over the levels
// they read, the designs' gains (exp10), sin and tan of w.
const bool registered = [] {
    registerFunction<expFunction> ("exp", -2.0, 0.0);
    registerFunction<expm1Function> ("expm1", 0.0, 7.0);
    registerFunction<logFunction> ("log", 1.0, 2.0);
    registerFunction<log1pFunction> ("log1p", 0.0, 1000.0);
    registerFunction<log10Function> ("log10", 1e-6, 10.0);
    registerFunction<exp10Function> ("exp10", -1.0, 1.0);
    registerFunction<sinFunction> ("sin", 0.0, 3.14);
    registerFunction<tanFunction> ("tan", 0.0, 1.5);
    return true;
}();
} // namespace
