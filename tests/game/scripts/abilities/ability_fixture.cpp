/*
 * Readies a battle for ability tests and gives the test species their hooks. SetUp puts the
 * keyword and the static switches in place, and the creature helpers then build species in the
 * catalog from script names, which the registrations at the end bind to classes. During a battle
 * or a victory the hooks leave their traces in statics, the blackboard or the Probe log, where
 * tests read them.
 */
#include "ability_fixture.h"

#include "engine/core/translation.h"

namespace kelvari::testkit {

void AbilityTest::SetUp() {
  BattleTest::SetUp();
  Translation::instance().load();
  catalog.add_keyword("knockout", Color(0.9, 0.2, 0.2));
  // These statics outlive a test, so a value left by an earlier one would change the next without
  // this reset.
  SwarmcallerAbility::global = false;
  VictoryGainAbility::relayed.clear();
  VictoryGainAbility::hp_step = 100;
}

MonsterRef AbilityTest::kelvari(const std::string& script, std::vector<std::string> types, const MonsterStats& stats,
                                int level) {
  // The counter rises on each call, so two creatures made here do not share a species, even with
  // the same script.
  auto s = catalog.add_species("kelvari" + std::to_string(++_species_counter), script, 3, std::move(types));
  s->stats_lv1 = stats;
  MonsterRef m = MonsterInstance::create(s);
  // The level is assigned directly instead of through level_up, so a creature can start at level 3
  // without evolving; the stats must then be recalculated by hand.
  if (level > 1) {
    m->level = level;
    m->_recalculate_all();
  }
  return m;
}

SpeciesRef AbilityTest::species(const std::string& id, const std::string& script, std::vector<std::string> types) {
  auto s = catalog.add_species(id, script, 3, std::move(types));
  s->stats_lv1 = idle_stats();
  return s;
}

BattleUnit& AbilityTest::unit(BattleSimulation& sim, int team, int slot) {
  BattleUnitRef u = sim.get_unit(team, slot);
  EXPECT_TRUE(u) << "no unit at team " << team << " slot " << slot;
  return *u;
}

// The casts are the unit's total, not further ones, while the result counts ticks from this call.
int AbilityTest::tick_until_casts(BattleSimulation& sim, const BattleUnit& u, int casts, int limit) {
  return tick_until(
      sim, [&] { return u.cast_count >= casts; }, limit);
}

std::string unit_tags(const std::vector<BattleUnit*>& units) {
  std::string out;
  for (const BattleUnit* u : units) out += (out.empty() ? "" : " ") + tag(*u);
  return out;
}

void SwarmcallerAbility::on_ongoing_update(OngoingUnit& me, const OngoingUnits&) {
  if (global) me.add_ongoing_buff(this, Stat::GLOBAL_TARGETING, 1.0);
}

void VictoryGainAbility::on_victory(MonsterInstance& me, RunAccess& run_data) {
  relayed.push_back(is_relaying_victory());
  // The bonus adds up on the creature: with a step of 100, two victories give 200, which
  // on_get_player_hp_modifier reads back from the same key.
  me.blackboard["hp_bonus"] = dict_int(me.blackboard, "hp_bonus", 0) + hp_step;
  grant_victory_trinket(*this, run_data, "victory_charm");
}

int VictoryGainAbility::on_get_player_hp_modifier(MonsterInstance& me) {
  return static_cast<int>(dict_int(me.blackboard, "hp_bonus", 0));
}

void LevelListenerAbility::on_ally_level_up(MonsterInstance& me, MonsterInstance& leveled, RunAccess&) {
  Probe::log("ally_level:" + me.data->id + "<" + leveled.data->id);
}

void LevelWatchPassive::on_monster_battle_level_up(MonsterInstance& monster, RunAccess&) {
  Probe::log("passive_level:" + monster.data->id);
}

KELVARI_REGISTER_PASSIVE(LevelWatchPassive, "test_level_watch_passive");
KELVARI_REGISTER_ABILITY(TidewardenAbility, "test_tidewarden");
KELVARI_REGISTER_ABILITY(SwarmcallerAbility, "test_swarmcaller");
KELVARI_REGISTER_ABILITY(SproutlingAbility, "test_sproutling");
KELVARI_REGISTER_ABILITY(SproutlingGrownAbility, "test_sproutling_grown");
KELVARI_REGISTER_ABILITY(EmberkitAbility, "test_emberkit");
KELVARI_REGISTER_ABILITY(VictoryGainAbility, "test_victory_gain");
KELVARI_REGISTER_ABILITY(LevelListenerAbility, "test_level_listener");
KELVARI_REGISTER_ABILITY(LeftRelayAbility, "test_left_relay");

}  // namespace kelvari::testkit
