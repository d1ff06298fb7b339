// One generation of bot boards with the shipped content, as a dry run writes
// it: 400 boards (rounds 1 to 20, 20 each) from one seed, each read back and
// checked by a battle against its round's reference board.
//   BotGenerationChecked    the whole generation, checks included
//   BotGenerationUnchecked  the boards alone, without the checks (the share
//                           the check battles take is the ratio of the two)
//   BotPoolFileWrite        the 400 rows written as the local provider's file
// Counters: boards per second.

#include <benchmark/benchmark.h>

#include <memory>

#include "bots/bot_generation.h"
#include "engine/core/files.h"
#include "engine/core/log.h"
#include "engine/core/services.h"
#include "game/database/game_database.h"

namespace {

using namespace kelvari;
using namespace kelvari::tools::bots;

struct BotWorld {
  BotWorld() {
    set_console_log_level(LogLevel::ERROR);
    if (!GameDatabase::find()) {
      services().create<GameDatabase>();
      owns = true;
    }
  }
  ~BotWorld() {
    if (owns) services().destroy<GameDatabase>();
  }
  bool owns = false;
};

void run_generation(benchmark::State& state, bool check) {
  BotWorld world;
  GenerationOptions options;
  options.check = check;
  uint64_t seed = 1;
  int64_t boards = 0;
  for (auto _ : state) {
    options.seed = seed++;
    const std::vector<GeneratedBot> bots = generate_bots(GameDatabase::get(), options);
    boards += static_cast<int64_t>(bots.size());
    benchmark::DoNotOptimize(bots.data());
  }
  state.counters["boards_per_s"] = benchmark::Counter(static_cast<double>(boards), benchmark::Counter::kIsRate);
}

void BM_BotGenerationChecked(benchmark::State& state) { run_generation(state, true); }
BENCHMARK(BM_BotGenerationChecked)->Unit(benchmark::kMillisecond);

void BM_BotGenerationUnchecked(benchmark::State& state) { run_generation(state, false); }
BENCHMARK(BM_BotGenerationUnchecked)->Unit(benchmark::kMillisecond);

void BM_BotPoolFileWrite(benchmark::State& state) {
  BotWorld world;
  GenerationOptions options;
  options.seed = 1;
  options.check = false;
  const std::vector<GeneratedBot> bots = generate_bots(GameDatabase::get(), options);
  const fs::path file = fs::temp_directory_path() / "kelvari_bench_bot_pool.json";
  for (auto _ : state) benchmark::DoNotOptimize(write_pool_file(file, bots));
  std::error_code ec;
  fs::remove(file, ec);
  state.counters["boards_per_s"] =
      benchmark::Counter(static_cast<double>(bots.size()) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BotPoolFileWrite)->Unit(benchmark::kMillisecond);

}  // namespace
