/*
 * Turns a share of the shop creatures' stats into permanent buffs when the shop is rerolled. Each
 * stat in DEVOUR_STATS is summed over the shelf, scaled by the level's fraction and rounded by
 * devoured_share. The creatures' sprites are then emitted for display.
 */
#include "game/scripts/species/set_common/t6_cosmivore/cosmivore_ability.h"

#include <cmath>
#include <vector>

#include "game/model/monster_instance.h"
#include "game/scripts/species/species_common.h"

namespace kelvari {

double devoured_share(double fraction, double amount) {
  const double product = fraction * amount;
  const double nearest = std::round(product);
  // With 0.2 of 12 the product is 2.4, too far from 2 to snap, so it rounds up to 3.
  if (std::fabs(product - nearest) <= 1e-9 * std::max(1.0, std::fabs(product))) return nearest;
  return std::ceil(product);
}

std::string CosmivoreAbility::get_description(const MonsterInstance& monster) {
  return species::describe("", "monster.ability.cosmivore",
                           {{"pct", species::pct(amount_for_level(pct_per_level, monster.level))},
                            {"multicast", species::stat_name(Stat::CAST_CT)},
                            {"cooldown", species::stat_name(Stat::COOLDOWN)}});
}

void CosmivoreAbility::on_shop_rerolled(MonsterInstance& me, RunAccess&, const MonsterList& shop_monsters) {
  const double fraction = amount_for_level(pct_per_level, me.level);
  for (int stat : DEVOUR_STATS) {
    double total = 0.0;
    for (const MonsterRef& m : shop_monsters)
      if (m) total += m->get_stat(stat);
    // Rounding the sum matters: three creatures with 3 damage at 0.2 give 1.8, so 2, where
    // rounding each would give 3.
    if (total > 0) me.add_permanent_buff(stat, devoured_share(fraction, total));
  }
  std::vector<AssetPath> sprites;
  for (const MonsterRef& m : shop_monsters)
    if (m) sprites.push_back(m->get_sprite_texture());
  if (!sprites.empty()) me.devour_triggered.emit(sprites, Vec2{});
}

KELVARI_REGISTER_ABILITY(CosmivoreAbility, "cosmivore_ability");

}  // namespace kelvari
