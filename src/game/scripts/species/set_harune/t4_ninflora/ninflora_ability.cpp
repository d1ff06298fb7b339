/*
 * Hands out permanent cooldown speed after a won battle, to the winner itself and to the grass
 * monsters in the run's team. The description, the highlights and the buff share TYPE_ID and
 * buff_per_level, so a subclass that changes the numbers changes text and effect together.
 */
#include "game/scripts/species/set_harune/t4_ninflora/ninflora_ability.h"

#include "game/model/monster_instance.h"
#include "game/model/run_access.h"
#include "game/scripts/species/set_harune/harune_kit.h"
#include "game/scripts/species/species_common.h"

namespace kelvari {

std::string NinfloraAbility::get_description(const MonsterInstance& monster) {
  return species::describe(on_victory_text(), "monster.ability.team_type_self_buff_perm",
                           {{"type", species::type_name(TYPE_ID)},
                            {"stat_mod", species::stat_mod(Stat::COOLDOWN_SPEED, buff_per_level, monster.level)}});
}

SynergyIndices NinfloraAbility::get_synergy_team_indices(const MonsterInstance& me, RunAccess& run_data,
                                                         const std::string& my_zone, int my_slot_index) {
  return harune::highlights(me, run_data, my_zone, my_slot_index, TargetDir::ALL_ALLIES,
                            [](const MonsterInstance& m) { return m.has_type(TYPE_ID); });
}

void NinfloraAbility::on_victory(MonsterInstance& me, RunAccess& run_data) {
  // The amount follows this monster's level, not the receiver's: at level 3 it gives 0.3 even to a
  // level 1 ally.
  const double amount = amount_for_level(buff_per_level, me.level);
  me.add_permanent_buff(Stat::COOLDOWN_SPEED, amount);
  // It was buffed above whatever its type, so the loop leaves it out; otherwise a grass one would
  // gain twice. Empty team slots are skipped.
  for (const MonsterRef& m : run_data.team)
    if (m && m.get() != &me && m->has_type(TYPE_ID)) m->add_permanent_buff(Stat::COOLDOWN_SPEED, amount);
}

KELVARI_REGISTER_ABILITY(NinfloraAbility, "ninflora_ability");

}  // namespace kelvari
