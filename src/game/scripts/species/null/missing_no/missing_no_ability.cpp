#include "game/scripts/species/null/missing_no/missing_no_ability.h"

#include <algorithm>

#include "game/database/game_database.h"
#include "game/model/battle_access.h"
#include "game/model/monster_instance.h"
#include "game/model/run_access.h"
#include "game/scripts/abilities/ability_ops.h"
#include "game/scripts/species/species_common.h"
#include "game/shop/shop_manager.h"

namespace kelvari {

std::string MissingNoAbility::get_description(const MonsterInstance&) {
  return species::describe(on_battle_start_text(), "monster.ability.missing_no");
}

int MissingNoAbility::target_tier(int shop_rank) {
  return std::min(MAX_TIER, ShopManager::get_highest_base_tier(shop_rank) + 1);
}

void MissingNoAbility::on_battle_start(BattleAccess& sim, BattleUnit& unit) {
  // The change of species replaces this object; keep it alive to the end.
  const std::shared_ptr<Ability> self = shared_from_this();
  transform(sim, unit);
}

void MissingNoAbility::transform(BattleAccess& sim, BattleUnit& unit) {
  RunAccess* run = &sim.run_of(unit.team_id);
  const GameDatabase* db = GameDatabase::find();
  if (!run || !db || !unit.source_monster) return;

  std::vector<SpeciesRef> pool = db->get_species_pool_by_tier(target_tier(run->shop_rank), run->active_set_id);
  std::erase_if(pool, [](const SpeciesRef& s) {
    return !s || std::find(EXCLUDED_TARGET_IDS.begin(), EXCLUDED_TARGET_IDS.end(), s->id) != EXCLUDED_TARGET_IDS.end();
  });
  if (pool.empty()) return;

  MonsterInstance& creature = *unit.source_monster;
  const std::string before = creature.data ? creature.data->id : "";
  creature.change_species(pool[species::battle_draw(sim, pool.size())]);
  // Not an evolution: the run turns it back before the victory hooks. An
  // entry left by an earlier change of this battle stays as it is.
  register_battle_transform(sim, unit, before, false);
  if (const std::shared_ptr<Ability> fresh = unit.ability_instance; fresh && fresh->has_battle_start())
    fresh->on_battle_start(sim, unit);
}

KELVARI_REGISTER_ABILITY(MissingNoAbility, "missing_no_ability");

}  // namespace kelvari
