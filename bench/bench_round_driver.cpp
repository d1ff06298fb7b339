// Whole headless runs through the round driver with the shipped content
// (runs per second on one core, per policy), and the driver's cost per round
// outside the battle's ticks: round start, shelf, shop-ready hooks, saves,
// opponent draw, battle entry and commit, and the step after it; and the
// weakening of a full drawn board.

#include <benchmark/benchmark.h>

#include <memory>

#include "engine/core/log.h"
#include "engine/core/random.h"
#include "game/database/game_database.h"
#include "game/model/monster_instance.h"
#include "game/model/stat.h"
#include "game/rounds/opponent_nerf.h"
#include "game/rounds/play_policy.h"
#include "game/rounds/round_driver.h"
#include "game/run/run_data.h"
#include "game/run/run_manager.h"
#include "game/run/run_seeds.h"
#include "game/run/run_trinkets.h"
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

// The weakening of a full drawn board before its battle: six creatures of
// levels 1 to 4 with buffs of whole-number and percentage stats, and a bag
// of held and used trinkets, at full strength (every step and draw taken).
void BM_OpponentNerfFullBoard(benchmark::State& state) {
  DriverWorld world;
  const GameDatabase& db = *GameDatabase::find();
  const auto& species = db.get_all_species();
  RunRef board = RunData::create_new();
  board->team.assign(RunData::TEAM_SIZE, nullptr);
  for (size_t i = 0; i < board->team.size(); ++i) {
    MonsterRef m = MonsterInstance::create(species[(i * 11) % species.size()]);
    m->level = 1 + static_cast<int>(i % 4);
    m->_permanent_buffs.set(Stat::DAMAGE, 12.0);
    m->_permanent_buffs.set(Stat::SHIELD, 6.0);
    m->_permanent_buffs.set(Stat::DAMAGE_MULTIPLIER, 0.4);
    m->_permanent_buffs.set(Stat::COOLDOWN, -0.3);
    m->_recalculate_all();
    board->team[i] = m;
  }
  board->trinkets().held = {"alarm_clock", "link_cable", "pocket_watch", "lucky_coin", "magnet", "old_map"};
  board->trinkets().used = {"alarm_clock", "berry_pouch", "smoke_ball", "spare_part"};
  RunRef live = RunData::create_new();
  live->seeds().current_seed = 99;
  live->current_round = 5;
  for (auto _ : state) {
    state.PauseTiming();
    RunRef copy = board->duplicate_deep(RunData::CopyMode::TEMPLATE);
    state.ResumeTiming();
    OpponentNerf::apply(*copy, live.get(), 1.0);
    benchmark::DoNotOptimize(copy.get());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_OpponentNerfFullBoard)->Unit(benchmark::kMicrosecond);

}  // namespace
