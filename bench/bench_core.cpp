// Micro-benchmarks of the determinism kit: the hash and the generator sit in
// every seeded draw of the shop, the events and the battle.

#include <benchmark/benchmark.h>

#include <string>

#include "engine/core/random.h"

static void BM_Fnv1aHashOfSeedText(benchmark::State& state) {
  const std::string text = "1234567890:shop_roll:17";
  for (auto _ : state) benchmark::DoNotOptimize(kelvari::fnv1a32(text));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_Fnv1aHashOfSeedText);

static void BM_Pcg32Draw(benchmark::State& state) {
  kelvari::Pcg32 rng(42);
  for (auto _ : state) benchmark::DoNotOptimize(rng.next_u32());
}
BENCHMARK(BM_Pcg32Draw);

static void BM_Pcg32SeedAndShuffleTen(benchmark::State& state) {
  std::vector<int> items{0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  uint64_t seed = 1;
  for (auto _ : state) {
    kelvari::Pcg32 rng(seed++);
    rng.shuffle(items);
    benchmark::DoNotOptimize(items.data());
  }
}
BENCHMARK(BM_Pcg32SeedAndShuffleTen);
