// The one entry point of kelvari_bench; every bench_*.cpp only registers benchmarks.
#include <benchmark/benchmark.h>

BENCHMARK_MAIN();
