// Cost of the art generator: planning the shipped content's pictures, and
// painting and encoding the whole set (what gen-art does before it writes).

#include <benchmark/benchmark.h>

#include "art/art_set.h"
#include "engine/core/files.h"

namespace {

void BM_ArtPlanShippedContent(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(kelvari::art::plan_art(kelvari::content_dir()).jobs.size());
}
BENCHMARK(BM_ArtPlanShippedContent)->Unit(benchmark::kMillisecond);

void BM_ArtPaintWholeSet(benchmark::State& state) {
  const kelvari::art::ArtPlan plan = kelvari::art::plan_art(kelvari::content_dir());
  size_t bytes = 0;
  for (auto _ : state) {
    bytes = 0;
    for (const auto& job : plan.jobs)
      bytes += kelvari::art::encode_png(kelvari::art::render_job(job, plan.looks)).size();
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["pictures"] = static_cast<double>(plan.jobs.size());
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_ArtPaintWholeSet)->Unit(benchmark::kMillisecond);

}  // namespace
