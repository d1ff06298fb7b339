/*
 * Charges the unit directly left of the caster on each cast, and builds the card text and team
 * highlights that announce it. Text and highlights follow target_dir, while on_cast works out the
 * left slot itself, so a change of direction has to be made in both places. describe_with is
 * shared with the shiny form, which passes its own text key.
 */
#include "game/scripts/species/set_common/t3_dracana/dracana_ability.h"

#include "engine/core/numbers.h"
#include "game/model/battle_access.h"
#include "game/model/grid.h"
#include "game/scripts/abilities/family_highlights.h"
#include "game/scripts/species/species_common.h"

namespace kelvari {

std::string DracanaAbility::describe_with(const MonsterInstance& monster, std::string_view key,
                                          const std::string& stat_mod) {
  // A creature without species data still gets a name, from the fixed id "dracana".
  Dict args{{"direction", species::direction(target_dir)},
            {"charge", species::keyword_name("charge")},
            {"time", species::keyword_colored(
                         "charge", species::seconds(amount_for_level(progress_per_level, monster.level)))},
            {"monster_name", species::species_name(monster.data ? monster.data->id : "dracana")}};
  // The base form passes an empty string, and its text then gets no stat_mod argument.
  if (!stat_mod.empty()) args["stat_mod"] = stat_mod;
  return species::join_lines(
      {species::describe(on_cast_text(), key, args), species::describe("", "monster.ability.charge_restrict", args)});
}

std::string DracanaAbility::get_description(const MonsterInstance& monster) {
  return describe_with(monster, "monster.ability.charge_ally", "");
}

SynergyIndices DracanaAbility::get_synergy_team_indices(const MonsterInstance&, RunAccess& run_data,
                                                        const std::string& my_zone, int my_slot_index) {
  return synergy_in_direction(run_data, my_zone, my_slot_index, target_dir);
}

void DracanaAbility::on_cast(BattleAccess& sim, BattleUnit& unit) {
  // The slot itself, never widened: global targeting gives dracana no reach.
  const int left = utils::get_index_left(unit.slot_index);
  // A negative index means there is no slot to the left, so the cast charges nobody.
  if (left < 0) return;
  const BattleUnitRef target = sim.get_unit(unit.team_id, left);
  if (target && !target->is_dead()) target->receive_charge(amount_for_level(progress_per_level, unit.level()));
}

KELVARI_REGISTER_ABILITY(DracanaAbility, "dracana_ability");

}  // namespace kelvari
