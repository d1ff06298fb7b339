/*
 * Turns the number of living rock and flying allies at battle start into shield and cast count.
 * The gains are permanent buffs on the source creature, so they add up from battle to battle. The
 * description reads the same per-level tables as the battle code, so a changed table shows in
 * both.
 */
#include "game/scripts/species/set_common/e_talonite/talonite_ability.h"

#include "game/model/battle_access.h"
#include "game/model/monster_instance.h"
#include "game/scripts/species/species_common.h"
#include "game/scripts/species/species_highlights.h"

namespace kelvari {

std::string TaloniteAbility::get_description(const MonsterInstance& monster) {
  return species::describe(on_battle_start_text(), "monster.ability.talonite",
                           {{"stat_mod1", species::stat_mod(Stat::SHIELD, shield_per_rock_ally, monster.level)},
                            {"type1", species::type_name(ROCK_TYPE_ID)},
                            {"stat_mod2", species::stat_mod(Stat::CAST_CT, cast_ct_per_flying_ally, monster.level)},
                            {"type2", species::type_name(FLYING_TYPE_ID)}});
}

SynergyIndices TaloniteAbility::get_synergy_team_indices(const MonsterInstance& me, RunAccess& run_data,
                                                         const std::string& my_zone, int my_slot_index) {
  // One match on either type is enough here, and an ally with both types is highlighted once.
  return species::synergy_matching(
      me, run_data, my_zone, my_slot_index, TargetDir::ALL_ALLIES,
      [](const MonsterInstance& m) { return m.has_type(ROCK_TYPE_ID) || m.has_type(FLYING_TYPE_ID); });
}

void TaloniteAbility::on_battle_start(BattleAccess& sim, BattleUnit& unit) {
  // The buffs are stored on the source creature, so a unit without one has nowhere to keep them.
  if (!unit.source_monster) return;
  // The two types are counted apart, so an ally that is both rock and flying counts in each.
  const size_t rock = species::living_allies_of_type(sim, unit, ROCK_TYPE_ID).size();
  const size_t flying = species::living_allies_of_type(sim, unit, FLYING_TYPE_ID).size();
  const int level = unit.level();
  // The amount grows with the count: at level 2, three rock allies give 40 * 3 = 120 shield. With
  // no such ally the buff is skipped rather than added with a value of zero.
  if (rock > 0)
    unit.source_monster->add_permanent_buff(Stat::SHIELD,
                                            amount_for_level(shield_per_rock_ally, level) * static_cast<double>(rock));
  if (flying > 0)
    unit.source_monster->add_permanent_buff(
        Stat::CAST_CT, amount_for_level(cast_ct_per_flying_ally, level) * static_cast<double>(flying));
}

KELVARI_REGISTER_ABILITY(TaloniteAbility, "talonite_ability");

}  // namespace kelvari
