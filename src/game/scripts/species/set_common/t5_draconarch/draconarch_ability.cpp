/*
 * Replays the start abilities of adjacent living allies on each cast, then lengthens the caster's
 * own cooldown. The amount added depends on level and is shown on the card through seconds_text.
 * Highlights mark neighbours that have a battle-start effect, whereas the cast itself asks just
 * for a living ally with an ability.
 */
#include "game/scripts/species/set_common/t5_draconarch/draconarch_ability.h"

#include <cmath>
#include <cstdio>

#include "engine/core/numbers.h"
#include "game/model/battle_access.h"
#include "game/model/monster_instance.h"
#include "game/records/glossary.h"
#include "game/scripts/abilities/ability_ops.h"
#include "game/scripts/species/species_common.h"
#include "game/scripts/species/species_highlights.h"

namespace kelvari {

std::string DraconarchAbility::seconds_text(double seconds) {
  // Rounding to tenths comes first so the whole-number test sees the value to be printed: 1.96
  // becomes 2.0 and prints "2", while 2.5 stays "2.5".
  const double tenths = std::round(seconds * 10.0) / 10.0;
  if (tenths == std::round(tenths)) return std::to_string(round_to_int(tenths));
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f", tenths);
  return buf;
}

std::string DraconarchAbility::get_description(const MonsterInstance& monster) {
  return species::describe(
      on_cast_text(), "monster.ability.draconarch",
      {{"battle_start", on_battle_start_text()},
       {"cd_stat", species::stat_name(Stat::COOLDOWN)},
       {"cd_increase", Glossary::colored(Stat::color(Stat::COOLDOWN),
                                         seconds_text(amount_for_level(cd_increase_per_level, monster.level)))}});
}

SynergyIndices DraconarchAbility::get_synergy_team_indices(const MonsterInstance& me, RunAccess& run_data,
                                                           const std::string& my_zone, int my_slot_index) {
  return species::synergy_matching(
      me, run_data, my_zone, my_slot_index, TargetDir::ALL_ADJACENT,
      [](const MonsterInstance& m) { return m.ability_instance && m.ability_instance->has_battle_start(); });
}

void DraconarchAbility::on_cast(BattleAccess& sim, BattleUnit& unit) {
  for (BattleUnit* ally : get_targets(sim, unit, TargetDir::ALL_ADJACENT))
    if (ally && !ally->is_dead() && ally->ability_instance) sim.execute_unit_start_ability(*ally, false);
  // Applied after the loop and whether or not a neighbour was there, so an isolated caster slows
  // down too. At 6 seconds a cast, three casts add 18.
  unit.add_modifier(Stat::COOLDOWN, amount_for_level(cd_increase_per_level, unit.level()), &unit);
}

KELVARI_REGISTER_ABILITY(DraconarchAbility, "draconarch_ability");

}  // namespace kelvari
