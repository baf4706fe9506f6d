// The entry point of the Google Benchmark micro-benchmarks.

#include <benchmark/benchmark.h>

BENCHMARK_MAIN();
