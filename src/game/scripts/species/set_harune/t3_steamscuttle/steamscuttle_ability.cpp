/*
 * Hands charge time to neighbours of the right types on each cast. One type test, is_target,
 * decides both which team slots light up and which units are charged, so a change to it reaches
 * both. The seconds shown in the tooltip and those passed to receive_charge come from the same
 * per-level table.
 */
#include "game/scripts/species/set_harune/t3_steamscuttle/steamscuttle_ability.h"

#include "engine/core/numbers.h"
#include "game/model/battle_access.h"
#include "game/model/monster_instance.h"
#include "game/scripts/abilities/ability_ops.h"
#include "game/scripts/species/set_harune/harune_kit.h"
#include "game/scripts/species/species_common.h"

namespace kelvari {

std::string SteamscuttleAbility::time_text(double seconds) {
  return species::keyword_colored("charge", species::seconds(seconds));
}

// One matching type is enough, and a unit with both types still counts as one target. Taking an
// OngoingUnit lets the same test serve team monsters and battle units.
bool SteamscuttleAbility::is_target(const OngoingUnit& unit) {
  for (const char* type_id : TARGET_TYPE_IDS)
    if (unit.has_type(type_id)) return true;
  return false;
}

std::string SteamscuttleAbility::get_description(const MonsterInstance& monster) {
  // One set of arguments fills both lines of text. The name comes from the monster's own data,
  // with the plain species id as the fallback when it has none.
  const Dict args{{"type1", species::type_name(TARGET_TYPE_IDS[0])},
                  {"type2", species::type_name(TARGET_TYPE_IDS[1])},
                  {"charge", species::keyword_name("charge")},
                  {"time", time_text(amount_for_level(progress_per_level, monster.level))},
                  {"monster_name", species::species_name(monster.data ? monster.data->id : "steamscuttle")}};
  return species::join_lines({species::describe(on_cast_text(), "monster.ability.charge_adjacent_two_typed", args),
                              species::describe("", "monster.ability.charge_restrict", args)});
}

SynergyIndices SteamscuttleAbility::get_synergy_team_indices(const MonsterInstance& me, RunAccess& run_data,
                                                             const std::string& my_zone, int my_slot_index) {
  return harune::highlights(me, run_data, my_zone, my_slot_index, TargetDir::ALL_ADJACENT,
                            [](const MonsterInstance& m) { return is_target(m); });
}

void SteamscuttleAbility::on_cast(BattleAccess& sim, BattleUnit& unit) {
  // Every fitting neighbour receives the full time, not a share: at 2 seconds, two fitting
  // neighbours get 2 seconds each.
  const double seconds = amount_for_level(progress_per_level, unit.level());
  for (BattleUnit* ally : get_targets(sim, unit, TargetDir::ALL_ADJACENT))
    if (ally && ally != &unit && !ally->is_dead() && is_target(*ally)) ally->receive_charge(seconds);
}

KELVARI_REGISTER_ABILITY(SteamscuttleAbility, "steamscuttle_ability");

}  // namespace kelvari
