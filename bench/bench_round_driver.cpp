// Whole headless runs through the round driver with the shipped content
// (runs per second on one core, per policy), and the driver's cost per round
// outside the battle's ticks: round start, shelf, shop-ready hooks, saves,
// opponent draw, battle entry and commit, and the step after it.

#include <benchmark/benchmark.h>

#include <memory>

#include "engine/core/log.h"
#include "engine/core/random.h"
#include "game/rounds/play_policy.h"
#include "game/rounds/round_driver.h"
#include "game/run/run_manager.h"
#include "game/storage/headless_services.h"

namespace {

using namespace kelvari;

struct DriverWorld {
  DriverWorld() {
    set_console_log_level(LogLevel::ERROR);
    game = std::make_unique<HeadlessGame>();
    driver = std::make_unique<RoundDriver>(game->manager());
  }
  ~DriverWorld() {
    driver.reset();
    game.reset();
  }
  std::unique_ptr<HeadlessGame> game;
  std::unique_ptr<RoundDriver> driver;
};

void BM_WholeHeadlessRun(benchmark::State& state, const char* policy_name) {
  DriverWorld world;
  uint64_t seed = 1;
  int64_t rounds = 0;
  for (auto _ : state) {
    unseeded_rng().seed(seed);
    const auto policy = make_play_policy(policy_name, seed++);
    const RunTally t = play_whole_run(*world.driver, *policy, {});
    rounds += t.rounds;
    benchmark::DoNotOptimize(t.wins);
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["rounds_per_run"] =
      benchmark::Counter(static_cast<double>(rounds) / static_cast<double>(std::max<int64_t>(1, state.iterations())));
}
BENCHMARK_CAPTURE(BM_WholeHeadlessRun, random, "random")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_WholeHeadlessRun, greedy, "greedy")->Unit(benchmark::kMillisecond);

// One round per iteration; the battle's own ticks are not timed.
void BM_DriverRoundOverhead(benchmark::State& state) {
  DriverWorld world;
  RoundDriver& d = *world.driver;
  uint64_t seed = 1;
  for (auto _ : state) {
    // Picks and run starts between rounds are part of no round.
    state.PauseTiming();
    for (int guard = 0; guard < 50 && d.step() != DriverStep::SHOP; ++guard) {
      switch (d.step()) {
        case DriverStep::NO_RUN:
          unseeded_rng().seed(seed++);
          d.start_run({});
          break;
        case DriverStep::TRAINER_SELECT:
          d.choose_trainer(0);
          break;
        case DriverStep::TRINKET_SELECT:
          d.choose_trinket(0);
          break;
        case DriverStep::MASK_SELECT:
          d.choose_mask(0);
          break;
        case DriverStep::EVENT:
          d.choose_event(0);
          break;
        case DriverStep::RUN_SUMMARY:
          d.close_summary();
          break;
        default:
          break;
      }
    }
    state.ResumeTiming();
    d.open_shop();
    d.buy(0);
    if (!d.run()->overflow.empty()) d.sell("overflow", 0);
    d.begin_battle(false);
    state.PauseTiming();
    while (d.step() == DriverStep::BATTLE) d.advance_battle(BattleSimulation::MAX_TICKS);
    state.ResumeTiming();
    d.finish_battle();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DriverRoundOverhead)->Unit(benchmark::kMicrosecond);

}  // namespace
