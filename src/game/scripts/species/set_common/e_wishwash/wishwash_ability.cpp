/*
 * Draws trinkets at random from those grantable at the level's tier and gives them to the unit's
 * team in one call. Tier and count come from two per-level tables, which the description reads
 * too, so a derived species that changes a table changes both the text and the effect.
 */
#include "game/scripts/species/set_common/e_wishwash/wishwash_ability.h"

#include <vector>

#include "engine/core/numbers.h"
#include "game/database/game_database.h"
#include "game/model/battle_access.h"
#include "game/model/monster_instance.h"
#include "game/model/run_access.h"
#include "game/records/glossary.h"
#include "game/scripts/species/species_common.h"

namespace kelvari {
namespace {

// Per-level tiers and counts are whole numbers kept in the shared table type.
int whole(double x) { return static_cast<int>(round_to_int(x)); }

}  // namespace

std::string WishWashAbility::get_description(const MonsterInstance& monster) {
  const int tier = whole(amount_for_level(trinket_tier_by_level, monster.level));
  const int count = whole(amount_for_level(trinket_count_by_level, monster.level));
  // With the tables as set here, only level 4, with its count of 4, takes the plural text.
  if (count > 1)
    return species::describe(
        on_battle_start_text(), "monster.ability.wishwash_multi",
        {{"rarity", species::rarity(tier)}, {"count", count}, {"trinkets", species::term(Term::TRINKETS)}});
  return species::describe(on_battle_start_text(), "monster.ability.wishwash",
                           {{"rarity", species::rarity(tier)}, {"trinket", species::term(Term::TRINKET)}});
}

void WishWashAbility::on_battle_start(BattleAccess& sim, BattleUnit& unit) {
  RunAccess* run = &sim.run_of(unit.team_id);
  const GameDatabase* db = GameDatabase::find();
  if (!run || !db) return;
  const int tier = whole(amount_for_level(trinket_tier_by_level, unit.level()));
  const int count = whole(amount_for_level(trinket_count_by_level, unit.level()));
  // This vector is the method's own, so removing entries below leaves the database as it was.
  std::vector<TrinketRef> pool = db->get_battle_grantable_trinkets(tier, &run->trinket_offer());
  std::vector<std::string> drawn;
  // A small pool ends the draw early: at level 4, a pool of three gives three trinkets and not
  // four.
  for (int i = 0; i < count && !pool.empty(); ++i) {
    const size_t at = species::battle_draw(sim, pool.size());
    if (pool[at]) drawn.push_back(pool[at]->id);
    // Each drawn entry is removed, so it cannot come up twice. A null entry is removed as well but
    // still uses up one of the draws, so the team may then get fewer.
    pool.erase(pool.begin() + static_cast<std::ptrdiff_t>(at));
  }
  if (!drawn.empty()) sim.add_trinkets_to_team(unit.team_id, drawn, &unit);
}

KELVARI_REGISTER_ABILITY(WishWashAbility, "wishwash_ability");

}  // namespace kelvari
