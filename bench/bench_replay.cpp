// Battle replays as the server runs them: a battle caught as a headless
// ranked run entered it, fought again from its recorded input (the run as
// saved without the opponent, and the opponent's board). Replays run one at a
// time on one thread, so replays per second here are replays per core.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "engine/core/files.h"
#include "engine/core/log.h"
#include "engine/core/random.h"
#include "game/battle/battle_simulation.h"
#include "game/rounds/play_policy.h"
#include "game/rounds/round_driver.h"
#include "game/run/run_manager.h"
#include "game/storage/headless_services.h"
#include "server/resimulator.h"

namespace {

using namespace kelvari;

struct RecordedBattle {
  Dict run;
  Dict opponent;
  int round = 0;
};

// Battles from round `from_round` on of one greedy ranked run.
std::vector<RecordedBattle> record_battles(int from_round) {
  std::vector<RecordedBattle> fought;
  HeadlessGame game;
  RoundDriver driver(game.manager());
  unseeded_rng().seed(7);
  const auto policy = make_play_policy("greedy", 7);
  PlayRunOptions play;
  play.start.is_ranked = true;
  play.before_step = [&](RoundDriver& d, int) {
    if (d.step() != DriverStep::SHOP) return true;
    if (!d.shop_open() && !d.open_shop().ok()) return true;
    if (d.step() != DriverStep::SHOP) return true;
    policy->play_shop(d);
    if (d.step() != DriverStep::SHOP || !d.begin_battle(false).ok()) return true;
    const RunRef live = game.manager().data();
    if (live->current_round >= from_round) {
      RecordedBattle one;
      one.run = live->to_dictionary();
      one.opponent = one.run["pending_battle_opponent"];
      one.run.erase("pending_battle_opponent");
      one.round = live->current_round;
      fought.push_back(std::move(one));
    }
    d.advance_battle(BattleSimulation::MAX_TICKS);
    return true;
  };
  play_whole_run(driver, *policy, play);
  return fought;
}

// The late rounds' full boards are the battles that cost the most.
void BM_ServerReplayBattle(benchmark::State& state) {
  set_console_log_level(LogLevel::ERROR);
  std::vector<RecordedBattle> battles = record_battles(static_cast<int>(state.range(0)));
  if (battles.empty() || !server::register_rules_content(content_dir())) {
    state.SkipWithError("no battle was recorded");
    return;
  }
  size_t next = 0;
  int64_t ticks = 0;
  for (auto _ : state) {
    const RecordedBattle& b = battles[next++ % battles.size()];
    const server::BattleReplay replay = server::replay_battle(b.run, b.opponent);
    ticks += replay.ticks;
    benchmark::DoNotOptimize(replay.won);
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["battles"] = static_cast<double>(battles.size());
  state.counters["ticks_per_replay"] =
      static_cast<double>(ticks) / static_cast<double>(std::max<int64_t>(1, state.iterations()));
}
BENCHMARK(BM_ServerReplayBattle)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond);

}  // namespace
