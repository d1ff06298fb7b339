/*
 * One tier test decides who falls: a cast runs it over the units of both teams and passes each
 * match to the simulation as a knockout credited to the caster. The shop highlight applies the
 * same tier but looks at allies only, so it shows which of the player's own creatures are at risk.
 */
#include "game/scripts/species/set_starter/t3_dirgefin/dirgefin_ability.h"

#include <vector>

#include "game/model/battle_access.h"
#include "game/scripts/species/species_common.h"
#include "game/scripts/species/species_highlights.h"

namespace kelvari {

// A unit without data has no tier to compare and is spared.
bool DirgefinAbility::is_doomed(const BattleUnit& unit) { return unit.data() && unit.data()->tier == DOOMED_TIER; }

std::string DirgefinAbility::get_description(const MonsterInstance&) {
  return species::describe(on_cast_text(), "monster.ability.ko_all_rarity",
                           {{"knockout", species::keyword_name("knockout")}, {"rarity", species::rarity(DOOMED_TIER)}});
}

SynergyIndices DirgefinAbility::get_synergy_team_indices(const MonsterInstance& me, RunAccess& run_data,
                                                         const std::string& my_zone, int my_slot_index) {
  return species::synergy_matching(me, run_data, my_zone, my_slot_index, TargetDir::ALL_ALLIES,
                                   [](const MonsterInstance& m) { return species::is_of_tier(m, DOOMED_TIER); });
}

void DirgefinAbility::on_cast(BattleAccess& sim, BattleUnit& unit) {
  // A copy of the roster: knockouts call hooks that may spawn units.
  const std::vector<BattleUnitRef> roster = sim.units();
  // Death is tested as each unit's turn comes, so one felled by an earlier knockout's hooks is not
  // knocked out twice. Units spawned during the loop are not in the copy and escape this cast.
  for (const BattleUnitRef& target : roster)
    if (target && !target->is_dead() && is_doomed(*target)) sim.handle_unit_death(*target, &unit);
}

KELVARI_REGISTER_ABILITY(DirgefinAbility, "dirgefin_ability");

}  // namespace kelvari
