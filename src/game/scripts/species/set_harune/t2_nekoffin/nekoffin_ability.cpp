/*
 * Gives the team of a knocked-out unit a batch of random trinkets. The unit's level picks a tier
 * and a count, the database returns the pool for that tier and the run's trinket offer, and the
 * drawn ids go to the battle in a single call. The description reads the same two tables, so text
 * and reward stay in step.
 */
#include "game/scripts/species/set_harune/t2_nekoffin/nekoffin_ability.h"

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

std::string NekoffinAbility::get_description(const MonsterInstance& monster) {
  const int tier = whole(amount_for_level(trinket_tier_by_level, monster.level));
  const int count = whole(amount_for_level(trinket_count_by_level, monster.level));
  if (count > 1)
    return species::describe(
        on_knocked_out_text(), "monster.ability.nekoffin_multi",
        {{"rarity", species::rarity(tier)}, {"count", count}, {"trinkets", species::term(Term::TRINKETS)}});
  return species::describe(on_knocked_out_text(), "monster.ability.nekoffin",
                           {{"rarity", species::rarity(tier)}, {"trinket", species::term(Term::TRINKET)}});
}

void NekoffinAbility::on_knocked_out(BattleAccess& sim, BattleUnit& unit) {
  const GameDatabase* db = GameDatabase::find();
  if (!db || unit.team_id < 0 || unit.team_id > 1) return;
  RunAccess& run = sim.run_of(unit.team_id);
  const int tier = whole(amount_for_level(trinket_tier_by_level, unit.level()));
  const int count = whole(amount_for_level(trinket_count_by_level, unit.level()));
  const std::vector<TrinketRef> pool = db->get_battle_grantable_trinkets(tier, &run.trinket_offer());
  // Must come before the draws, since an empty pool has no index to pick.
  if (pool.empty()) return;
  std::vector<std::string> drawn;
  // The pool does not shrink, so 12 draws at level 4 work even with 3 trinkets in it. A null entry
  // uses up its draw and adds nothing.
  for (int i = 0; i < count; ++i)
    if (const TrinketRef& t = pool[species::battle_draw(sim, pool.size())]) drawn.push_back(t->id);
  if (!drawn.empty()) sim.add_trinkets_to_team(unit.team_id, drawn, &unit);
}

KELVARI_REGISTER_ABILITY(NekoffinAbility, "nekoffin_ability");

}  // namespace kelvari
