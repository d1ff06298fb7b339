/*
 * Grants random trinkets to the run after a won battle. on_victory takes a pool from the database
 * and one generator from the run, then removes each pick from the pool before passing its id to
 * grant_victory_trinket.
 */
#include "game/scripts/species/set_harune/t2_pawsperity/pawsperity_ability.h"

#include <vector>

#include "engine/core/numbers.h"
#include "game/database/game_database.h"
#include "game/model/monster_instance.h"
#include "game/model/run_access.h"
#include "game/records/glossary.h"
#include "game/scripts/abilities/ability_ops.h"
#include "game/scripts/species/species_common.h"

namespace kelvari {
namespace {

int whole(double x) { return static_cast<int>(round_to_int(x)); }

}  // namespace

std::string PawsperityAbility::get_description(const MonsterInstance& monster) {
  const int count = whole(amount_for_level(trinket_count_by_level, monster.level));
  if (count > 1)
    return species::describe(
        on_victory_text(), "monster.ability.pawsperity_multi",
        {{"rarity", species::rarity(trinket_tier)}, {"count", count}, {"trinkets", species::term(Term::TRINKETS)}});
  return species::describe(on_victory_text(), "monster.ability.pawsperity",
                           {{"rarity", species::rarity(trinket_tier)}, {"trinket", species::term(Term::TRINKET)}});
}

void PawsperityAbility::on_victory(MonsterInstance& me, RunAccess& run_data) {
  const GameDatabase* db = GameDatabase::find();
  if (!db) return;
  std::vector<TrinketRef> pool = db->get_battle_grantable_trinkets(trinket_tier, &run_data.trinket_offer());
  // Returning here, ahead of next_run_rng, means an empty pool does not ask the run for a
  // generator.
  if (pool.empty()) return;
  Pcg32 rng = run_data.next_run_rng();
  const int count = whole(amount_for_level(trinket_count_by_level, me.level));
  // Stops early when the pool runs out: a count of 6 with 4 trinkets in the pool makes 4 draws.
  for (int i = 0; i < count && !pool.empty(); ++i) {
    const size_t at = rng.randi() % pool.size();
    // The id is copied out before the erase, which removes this entry and moves later ones down. A
    // null entry gives an empty id, so it costs a draw but grants nothing.
    const std::string id = pool[at] ? pool[at]->id : std::string();
    pool.erase(pool.begin() + static_cast<std::ptrdiff_t>(at));
    if (!id.empty()) grant_victory_trinket(*this, run_data, id);
  }
}

KELVARI_REGISTER_ABILITY(PawsperityAbility, "pawsperity_ability");

}  // namespace kelvari
