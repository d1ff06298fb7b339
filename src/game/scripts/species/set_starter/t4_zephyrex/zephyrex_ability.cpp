/*
 * Turns casts into lasting gains for allies of the required type, in a single-direction form and
 * an all-adjacent form. A cast resolves its targets in battle, then writes the buff to the ally's
 * source_monster, so the gain lands on the creature behind the unit and not on the battle unit.
 * Descriptions, team highlights and casts read the same fields, which keeps text and effect in
 * step. The shiny class does not inherit from the plain one; it borrows its static
 * restriction_line and is_partner.
 */
#include "game/scripts/species/set_starter/t4_zephyrex/zephyrex_ability.h"

#include "game/model/battle_access.h"
#include "game/scripts/abilities/ability_ops.h"
#include "game/scripts/species/species_common.h"
#include "game/scripts/species/species_highlights.h"

namespace kelvari {

std::string ZephyrexAbility::restriction_line(const MonsterInstance& monster) {
  return species::describe("", "monster.ability.multicast_restrict",
                           {{"monster_name", species::species_name(monster.data ? monster.data->id : SPECIES_ID)},
                            {"multicast", species::stat_name(Stat::CAST_CT)}});
}

bool ZephyrexAbility::is_partner(const MonsterInstance& monster, std::string_view type_id) {
  // A creature without a data record cannot be recognised by id, so it is judged by type alone.
  // The null test has to come before the id is read.
  return !(monster.data && monster.data->id == SPECIES_ID) && monster.has_type(type_id);
}

std::string ZephyrexAbility::get_description(const MonsterInstance& monster) {
  return species::join_lines(
      {species::describe(on_cast_text(), "monster.ability.ally_buff_perm",
                         {{"direction", species::direction(direction)},
                          {"stat_mod", species::stat_mod(buff_stat, buff_amount_by_level, monster.level)},
                          {"type", species::type_name(required_type_id)}}),
       restriction_line(monster)});
}

SynergyIndices ZephyrexAbility::get_synergy_team_indices(const MonsterInstance& me, RunAccess& run_data,
                                                         const std::string& my_zone, int my_slot_index) {
  const std::string type = required_type_id;
  return species::synergy_matching(me, run_data, my_zone, my_slot_index, direction,
                                   [&](const MonsterInstance& m) { return is_partner(m, type); });
}

void ZephyrexAbility::on_cast(BattleAccess& sim, BattleUnit& unit) {
  const BattleTargets targets = get_targets(sim, unit, direction);
  // The empty test must stay ahead of front(). Only the first target is considered: if it lacks
  // the type, the cast gives nothing and no later target takes its place.
  if (targets.empty() || !targets.front()->has_type(required_type_id)) return;
  targets.front()->source_monster->add_permanent_buff(buff_stat, amount_for_level(buff_amount_by_level, unit.level()));
}

std::string ZephyrexShinyAbility::get_description(const MonsterInstance& monster) {
  return species::join_lines(
      {species::describe(on_cast_text(), "monster.ability.adjacent_buff_perm",
                         {{"type", species::type_name(required_type_id)},
                          {"stat_mod", species::stat_mod(buff_stat, buff_per_level, monster.level)}}),
       ZephyrexAbility::restriction_line(monster)});
}

SynergyIndices ZephyrexShinyAbility::get_synergy_team_indices(const MonsterInstance& me, RunAccess& run_data,
                                                              const std::string& my_zone, int my_slot_index) {
  const std::string type = required_type_id;
  return species::synergy_matching(me, run_data, my_zone, my_slot_index, TargetDir::ALL_ADJACENT,
                                   [&](const MonsterInstance& m) { return ZephyrexAbility::is_partner(m, type); });
}

void ZephyrexShinyAbility::on_cast(BattleAccess& sim, BattleUnit& unit) {
  const double amount = amount_for_level(buff_per_level, unit.level());
  // Every matching neighbour gets the full amount, not a share: at level 2, two of them gain 2
  // each.
  for (BattleUnit* ally : get_targets(sim, unit, TargetDir::ALL_ADJACENT))
    if (ally != &unit && ally->has_type(required_type_id)) ally->source_monster->add_permanent_buff(buff_stat, amount);
}

KELVARI_REGISTER_ABILITY(ZephyrexAbility, "zephyrex_ability");

}  // namespace kelvari
