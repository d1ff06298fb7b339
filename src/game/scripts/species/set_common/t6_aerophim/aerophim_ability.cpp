/*
 * Revives adjacent allies on each cast, grants them permanent extra casts and turns them into a
 * random species of their own tier. The buff and the new species are written to the source
 * creature, not just to the battle unit, which is why they outlast the battle. The unit is then
 * brought back in step with its changed creature.
 */
#include "game/scripts/species/set_common/t6_aerophim/aerophim_ability.h"

#include <algorithm>
#include <vector>

#include "game/database/game_database.h"
#include "game/model/battle_access.h"
#include "game/model/monster_instance.h"
#include "game/model/run_access.h"
#include "game/scripts/abilities/ability_ops.h"
#include "game/scripts/species/species_common.h"

namespace kelvari {

std::string AerophimAbility::get_description(const MonsterInstance& monster) {
  return species::describe(on_cast_text(), "monster.ability.aerophim",
                           {{"stat_mod", species::stat_mod(Stat::CAST_CT, multicast_per_level, monster.level)}});
}

SynergyIndices AerophimAbility::get_synergy_team_indices(const MonsterInstance& me, RunAccess& run_data,
                                                         const std::string& my_zone, int my_slot_index) {
  return get_adjacent_slot_synergy_indices(me, run_data, my_zone, my_slot_index, false);
}

void AerophimAbility::on_cast(BattleAccess& sim, BattleUnit& unit) {
  RunAccess* run = &sim.run_of(unit.team_id);
  const GameDatabase* db = GameDatabase::find();
  const double casts = amount_for_level(multicast_per_level, unit.level());
  for (BattleUnit* ally : get_targets(sim, unit, TargetDir::ALL_ADJACENT)) {
    // Dead allies are deliberately let through, since the revival comes next; an ally without a
    // source creature has nowhere to keep the changes.
    if (!ally || ally == &unit || !ally->source_monster) continue;
    sim.revive_unit(*ally);
    MonsterInstance& creature = *ally->source_monster;
    creature.add_permanent_buff(Stat::CAST_CT, casts);

    // From here on only the reshaping is skipped: the ally has already been revived and given its
    // casts.
    if (!db || !creature.data) continue;
    std::vector<SpeciesRef> pool =
        db->get_species_pool_by_tier(creature.data->tier, run ? std::string_view(run->active_set_id) : "");
    // Null entries go too, because the draw below passes its pick straight to change_species.
    std::erase_if(pool, [](const SpeciesRef& s) {
      return !s ||
             std::find(EXCLUDED_SPECIES_IDS.begin(), EXCLUDED_SPECIES_IDS.end(), s->id) != EXCLUDED_SPECIES_IDS.end();
    });
    if (pool.empty()) continue;
    // No revert entry: the ally keeps the new shape after the battle.
    creature.change_species(pool[species::battle_draw(sim, pool.size())]);
    // Must follow change_species, as the unit's ability has to match the new species.
    resync_transformed_ability(sim, *ally);
    // A locked cooldown is released and starts from zero; an ally that was not locked keeps its
    // progress.
    if (ally->cooldown_locked) {
      ally->cooldown_locked = false;
      ally->cooldown_progress = 0.0;
    }
  }
}

KELVARI_REGISTER_ABILITY(AerophimAbility, "aerophim_ability");

}  // namespace kelvari
