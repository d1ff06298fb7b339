// The bundle ladder over a run's pools: three bundles of 5,000 rows each
// (casual home, ranked bracket, cross-pull), rounds 1 to 40, MMRs over 0..3000,
// versions 27 and 28, one row in ten a bot. One ladder call, a draw's worst
// case of eight calls (each candidate passed over as unreconstructable), and
// an endless draw that widens over every round.

#include <benchmark/benchmark.h>

#include "game/online/opponent_ladder.h"
#include "game/run/run_data.h"
#include "game/run/run_seeds.h"

namespace {

using namespace kelvari;
using online::LadderContext;
using online::LadderPools;
using online::OpponentLadder;

constexpr int ROWS_PER_NAME = 5000;

struct Pools {
  std::vector<Dict> casual_home, ranked_bracket, cross_pull;
  LadderPools pools;
};

Dict bench_row(int name, int i) {
  const bool bot = i % 10 == 0;
  return Dict{{"user_id", bot ? "bot_rnd" + std::to_string(i) : "u" + std::to_string(name) + "_" + std::to_string(i)},
              {"round", 1 + i % 40},
              {"mmr", (i * 37) % 3000},
              {"ranked", name == 1},
              {"rank_tier", i % 7 == 0 ? "master" : "gold"},
              {"is_endless", false},
              {"version", i % 3 == 0 ? 27 : 28},
              {"set_id", "starter"},
              {"run_id", "run_" + std::to_string(i % 97)},
              {"team_data", Dict{{"trainer_id", "youngster_m"}, {"board", Dict::array()}}}};
}

const Pools& pools() {
  static const Pools p = [] {
    Pools out;
    for (int i = 0; i < ROWS_PER_NAME; ++i) {
      out.casual_home.push_back(bench_row(0, i));
      out.ranked_bracket.push_back(bench_row(1, i));
      out.cross_pull.push_back(bench_row(2, i));
    }
    for (const Dict& r : out.casual_home) out.pools.casual.push_back(&r);
    for (const Dict& r : out.ranked_bracket) out.pools.ranked.push_back(&r);
    for (const Dict& r : out.cross_pull) out.pools.ranked.push_back(&r);
    return out;
  }();
  return p;
}

// The same pools indexed by round, as a draw indexes them.
const Pools& indexed_pools() {
  static const Pools p = [] {
    Pools out = pools();
    out.pools = LadderPools{};
    for (const Dict& r : out.casual_home) out.pools.casual.push_back(&r);
    for (const Dict& r : out.ranked_bracket) out.pools.ranked.push_back(&r);
    for (const Dict& r : out.cross_pull) out.pools.ranked.push_back(&r);
    out.pools.index_by_round();
    return out;
  }();
  return p;
}

std::shared_ptr<RunData> bench_run(bool ranked, int round) {
  auto run = RunData::create_new();
  run->seeds().current_seed = 11;
  run->is_ranked = ranked;
  run->current_round = round;
  run->current_wins = 8;
  run->faced_user_ids = {"u1_3", "u0_5"};
  run->faced_run_ids = Dict{{"u1_3", Dict::array({"run_3"})}};
  return run;
}

LadderContext bench_context() {
  LadderContext ctx;
  ctx.balance_version = OpponentLadder::BALANCE_VERSION;
  ctx.user_id = "me";
  ctx.player_mmr = 1400;
  ctx.player_tier = "gold";
  ctx.runs_won = 4;
  return ctx;
}

const Pools& pools_for(const benchmark::State& state) { return state.range(0) != 0 ? indexed_pools() : pools(); }

void BM_LadderOneCall(benchmark::State& state) {
  const Pools& p = pools_for(state);
  const auto run = bench_run(state.range(1) != 0, 7);
  const LadderContext ctx = bench_context();
  for (auto _ : state) benchmark::DoNotOptimize(OpponentLadder::pick_candidates(p.pools, 7, run.get(), ctx));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LadderOneCall)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->ArgNames({"indexed", "ranked"})
    ->Unit(benchmark::kMicrosecond);

// What a draw pays once to index its pools by round.
void BM_LadderIndexPools(benchmark::State& state) {
  const Pools& p = pools();
  for (auto _ : state) {
    LadderPools copy;
    copy.casual = p.pools.casual;
    copy.ranked = p.pools.ranked;
    copy.index_by_round();
    benchmark::DoNotOptimize(copy.casual_by_round.size());
  }
}
BENCHMARK(BM_LadderIndexPools)->Unit(benchmark::kMicrosecond);

// Eight calls, each passing over every candidate the one before gave.
void BM_LadderDrawEightCalls(benchmark::State& state) {
  const Pools& p = pools_for(state);
  const auto run = bench_run(true, 7);
  for (auto _ : state) {
    LadderContext ctx = bench_context();
    for (int call = 0; call < 8; ++call)
      for (const Dict* item : OpponentLadder::pick_candidates(p.pools, 7, run.get(), ctx).items)
        ctx.exclude_keys->insert(OpponentLadder::_row_key(*item));
    benchmark::DoNotOptimize(ctx.exclude_keys->size());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LadderDrawEightCalls)->Arg(0)->Arg(1)->ArgName("indexed")->Unit(benchmark::kMicrosecond);

// An endless draw whose candidates never rebuild: every round at distances 1 to 39, both contexts, eight calls each.
void BM_LadderEndlessWidening(benchmark::State& state) {
  const Pools& p = pools_for(state);
  auto run = bench_run(false, 20);
  run->is_endless_mode = true;
  for (auto _ : state) {
    LadderContext ctx = bench_context();
    LadderContext every = ctx;
    every.balance_version = int64_t{1} << 30;
    int64_t calls = 0;
    for (int distance = 1; distance < 40; ++distance)
      for (const LadderContext* c : {&ctx, &every})
        for (const int round : {20 - distance, 20 + distance}) {
          if (round < 1 || round > 40) continue;
          for (int call = 0; call < 8; ++call) {
            const auto found = OpponentLadder::pick_candidates(p.pools, round, run.get(), *c);
            ++calls;
            if (found.items.empty()) break;
            ctx.exclude_keys->insert(OpponentLadder::_row_key(*found.items.front()));
          }
        }
    state.counters["ladder_calls"] = static_cast<double>(calls);
  }
}
BENCHMARK(BM_LadderEndlessWidening)->Arg(0)->Arg(1)->ArgName("indexed")->Unit(benchmark::kMillisecond);

}  // namespace
