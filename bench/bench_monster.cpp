// The creature stat table: how long a rebuild takes, how cheap a read is, and
// what one ongoing refresh of a creature costs, for a creature carrying a
// dozen buffs (six permanent, six ongoing from three sources).

#include <benchmark/benchmark.h>

#include <memory>

#include "game/model/monster_instance.h"

namespace {

using namespace kelvari;

SpeciesRef bench_species() {
  auto s = std::make_shared<MonsterSpeciesData>();
  s->id = "bench";
  s->stats_lv1 = MonsterStats{.cooldown = 4.0, .cast_ct = 2, .damage = 6, .shield = 3, .heal = 2};
  return s;
}

const std::string SOURCES[3] = {"trainer", "aura", "trinket"};

void add_ongoing(MonsterInstance& m) {
  m.add_ongoing_buff(SOURCES[0], Stat::DAMAGE, 2);
  m.add_ongoing_buff(SOURCES[1], Stat::COOLDOWN_SPEED, 0.25);
  m.add_ongoing_buff(SOURCES[2], Stat::SHIELD, 4);
  m.add_ongoing_buff(SOURCES[0], Stat::COST, -1);
  m.add_ongoing_buff(SOURCES[1], Stat::DAMAGE_MULTIPLIER, 0.1);
  m.add_ongoing_buff(SOURCES[2], Stat::HEAL, 1);
}

MonsterRef dozen_buff_creature() {
  auto m = MonsterInstance::create(bench_species());
  m->add_permanent_buff(Stat::DAMAGE, 5);
  m->add_permanent_buff(Stat::SHIELD, 3);
  m->add_permanent_buff(Stat::COOLDOWN, -0.5);
  m->add_permanent_buff(Stat::STAT_GAIN_MULTIPLIER, 0.2);
  m->add_permanent_buff(Stat::BONUS_SELL_VALUE, 1);
  m->add_permanent_buff(Stat::BURN, 2);
  add_ongoing(*m);
  return m;
}

void BM_MonsterStatRebuild(benchmark::State& state) {
  auto m = dozen_buff_creature();
  for (auto _ : state) {
    m->_recalculate_all(0.0);
    benchmark::DoNotOptimize(m->get_stat_cache_version());
  }
}
BENCHMARK(BM_MonsterStatRebuild);

void BM_MonsterGetStatOutput(benchmark::State& state) {
  auto m = dozen_buff_creature();
  for (auto _ : state) benchmark::DoNotOptimize(m->get_stat(Stat::DAMAGE));
}
BENCHMARK(BM_MonsterGetStatOutput);

void BM_MonsterGetStatCooldown(benchmark::State& state) {
  auto m = dozen_buff_creature();
  for (auto _ : state) benchmark::DoNotOptimize(m->get_stat(Stat::COOLDOWN));
}
BENCHMARK(BM_MonsterGetStatCooldown);

void BM_MonsterGetStatTextKey(benchmark::State& state) {
  auto m = dozen_buff_creature();
  for (auto _ : state) benchmark::DoNotOptimize(m->get_stat(Stat::COST));
}
BENCHMARK(BM_MonsterGetStatTextKey);

// One ongoing refresh as the run and the battle do it: inside a batch, drop the
// ability sources and give the buffs again; one rebuild at the end.
void BM_MonsterOngoingRefreshInBatch(benchmark::State& state) {
  auto m = dozen_buff_creature();
  for (auto _ : state) {
    m->begin_batch_update();
    m->reset_ongoing_modifiers();
    add_ongoing(*m);
    m->end_batch_update();
    benchmark::DoNotOptimize(m->get_stat(Stat::DAMAGE));
  }
}
BENCHMARK(BM_MonsterOngoingRefreshInBatch);

}  // namespace
