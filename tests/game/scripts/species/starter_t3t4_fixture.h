#pragma once
// A battle fixture for the tier-3 and tier-4 starter scripts: fresh species
// that carry a real script, with a chosen tier and the types of the set.

#include <string>
#include <vector>

#include "game/model/grid.h"
#include "game/model/ongoing_pass.h"
#include "game/run/run_data.h"
#include "game/scripts/abilities/ability_fixture.h"

namespace kelvari::testkit {

class StarterScriptTest : public AbilityTest {
 protected:
  void SetUp() override {
    AbilityTest::SetUp();
    for (const char* t : {"rock", "flying", "dragon", "fighting"}) catalog.add_type(t);
    catalog.add_keyword("protect", Color(0.95, 0.82, 0.42));
    catalog.add_keyword("charge", Color(0.25, 0.72, 0.91));
    MonsterInstance::reset_wildcard_type_cache();
  }

  // A creature of a fresh species of `tier` with the script, types and level-1 stats.
  MonsterRef make(const std::string& script, int tier, std::vector<std::string> types = {},
                  const MonsterStats& stats = idle_stats(), int level = 1, const std::string& id = "") {
    auto s = catalog.add_species(id.empty() ? "kelvari_t" + std::to_string(++_species_counter) : id, script, 3,
                                 std::move(types));
    s->tier = tier;
    s->stats_lv1 = stats;
    MonsterRef m = MonsterInstance::create(s);
    if (level > 1) {
      m->level = level;
      m->_recalculate_all();
    }
    return m;
  }

  // A team with the creatures at the given slots.
  RunRef placed(const std::vector<std::pair<int, MonsterRef>>& at, int64_t seed = 1) {
    MonsterList team(RunData::TEAM_SIZE);
    for (const auto& [slot, m] : at) team[static_cast<size_t>(slot)] = m;
    return board(team, seed);
  }

  // Gives every creature of the run its slot, as the run manager does after each move.
  static void seat(RunData& run) {
    for (size_t i = 0; i < run.team.size(); ++i)
      if (run.team[i]) run.team[i]->slot_index = static_cast<int>(i);
    for (size_t i = 0; i < run.bench.size(); ++i)
      if (run.bench[i]) run.bench[i]->slot_index = RunData::BENCH_SLOT_OFFSET + static_cast<int>(i);
  }

  // The shop's ongoing pass over the run's team and bench.
  static void shop_pass(RunData& run) {
    seat(run);
    OngoingUnits units;
    for (const MonsterRef& m : run.team) units.push_back(m.get());
    for (const MonsterRef& m : run.bench) units.push_back(m.get());
    utils::reset_all_modifiers(units);
    utils::recalculate_ongoing_buffs(units);
  }

  // What permanent buffs added to the statistic.
  static double permanent(const MonsterInstance& m, const StatKey& stat) { return m._permanent_buffs.get(stat); }
};

}  // namespace kelvari::testkit
