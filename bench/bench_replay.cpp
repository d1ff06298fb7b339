// Battle replays as the server runs them: a battle caught as a headless
// ranked run entered it, fought again from its recorded input (the run as
// saved without the opponent, and the opponent's board). Replays run one at a
// time on one thread, so replays per second here are replays per core.

#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <vector>

#include "engine/core/files.h"
#include "engine/core/log.h"
#include "engine/core/random.h"
#include "game/battle/battle_simulation.h"
#include "game/database/game_database.h"
#include "game/profile/user_manager.h"
#include "game/rounds/play_policy.h"
#include "game/rounds/round_driver.h"
#include "game/run/run_manager.h"
#include "game/run/run_seeds.h"
#include "game/storage/headless_services.h"
#include "game/storage/pool_opponent.h"
#include "server/ledger_check.h"
#include "server/resimulator.h"
#include "server/run_proof.h"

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

// The proof of one ranked settlement as the settle route makes it, without
// the database: the record's battles read, the record and its offline trail
// checked, every board matched to the trail, and all ten battles fought again
// against the pool rows they name. One proof per iteration on one thread, so
// proofs per second here are settlements per core (the reads and writes of
// the settlement itself are in the server load benchmarks).
class PoolRows : public DataProvider {
 public:
  explicit PoolRows(std::map<int, std::vector<Dict>> rows) : _rows(std::move(rows)) {}
  bool offers(ProviderOp op) const override { return op == ProviderOp::GET_ENEMY_RUN_DATA; }
  Task<std::shared_ptr<RunData>> get_enemy_run_data(int round, std::shared_ptr<RunData> run) override {
    auto found = _rows.find(round);
    if (found == _rows.end() || found->second.empty()) co_return pool::self_clone(run.get(), round, "Mirror");
    const std::vector<Dict>& rows = found->second;
    co_return pool::enemy_from_item(rows[static_cast<size_t>(run->seeds().current_seed) % rows.size()], round, true,
                                    "Rival");
  }
  void upload_team(RunData&, bool, const std::string&, int, const Dict&) override {}

 private:
  std::map<int, std::vector<Dict>> _rows;
};

struct ProvableRun {
  Dict record;
  std::map<std::string, server::PoolOpponent> pool;
};

ProvableRun play_provable_run(uint64_t seed) {
  ProvableRun out;
  std::map<int, std::vector<Dict>> rows;
  {
    HeadlessGame builder;
    for (int round = 1; round <= 12; ++round)
      for (int i = 0; i < 3; ++i) {
        RunRef board = OfflineOpponents::build_board(round, "starter", 7919 * round + 31 * i);
        board->current_round = round;
        const std::string id = "row" + std::to_string(round) + "_" + std::to_string(i);
        Dict row{{"id", id},           {"user_id", "rival_" + std::to_string(i)},
                 {"round", round},     {"mmr", 900 + 50 * i},
                 {"set_id", "starter"}, {"team_data", pool::team_data_of(*board)}};
        out.pool[id] = server::PoolOpponent{row, true};
        rows[round].push_back(std::move(row));
      }
  }
  HeadlessGameOptions options;
  options.make_provider = [rows] { return std::make_unique<PoolRows>(rows); };
  HeadlessGame game(options);
  RoundDriver driver(game.manager());
  unseeded_rng().seed(seed);
  const auto policy = make_play_policy("greedy", seed);
  PlayRunOptions play;
  play.start.is_ranked = true;
  play.start.set_id = "starter";
  RunRef last;
  play.before_step = [&](RoundDriver& d, int) {
    if (d.step() == DriverStep::RUN_SUMMARY) last = d.run();
    return true;
  };
  if (!play_whole_run(driver, *policy, play).reached_summary || !last) return out;
  UserManager manager;
  manager.adopt_profile(UserData::create_new(), true);
  const int wins = last->current_wins;
  out.record = manager._build_run_record(*last, wins, wins >= 10 ? "won" : "lost", true);
  return out;
}

void BM_ServerProveRankedRun(benchmark::State& state) {
  set_console_log_level(LogLevel::ERROR);
  const ProvableRun run = play_provable_run(11);
  const GameDatabase* db = server::register_rules_content(content_dir()) ? GameDatabase::find() : nullptr;
  if (run.record.empty() || !db) {
    state.SkipWithError("no run was played");
    return;
  }
  const server::ProofContext context{"p1", dict_str(run.record, "run_id"), "starter", "bronze", 1000, 0};
  int64_t battles = 0;
  for (auto _ : state) {
    std::vector<server::BattleClaim> claims;
    if (!server::read_battle_claims(run.record, claims).empty() || !server::check_record_shape(run.record).empty()) {
      state.SkipWithError("the record does not read");
      return;
    }
    server::RunEvidence evidence;
    evidence.from_trail = true;
    benchmark::DoNotOptimize(server::check_against_ledger(run.record, evidence, *db));
    benchmark::DoNotOptimize(server::check_claims_against_evidence(claims, run.record, evidence));
    const server::ProvedRun proved = server::prove_battles(claims, run.record, run.pool, context);
    benchmark::DoNotOptimize(proved.wins);
    battles += static_cast<int64_t>(claims.size());
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["battles_per_proof"] =
      static_cast<double>(battles) / static_cast<double>(std::max<int64_t>(1, state.iterations()));
}
BENCHMARK(BM_ServerProveRankedRun)->Unit(benchmark::kMillisecond);

}  // namespace
