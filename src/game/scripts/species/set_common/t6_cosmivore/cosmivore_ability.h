#pragma once
// cosmivore: whatever a reroll sweeps off the shelf, it swallows a share of.

#include <array>
#include <string>

#include "game/scripts/abilities/ability_families.h"

namespace kelvari {

// The six output statistics the devouring mythicals take in, in order.
inline constexpr std::array<int, 6> DEVOUR_STATS = {Stat::DAMAGE, Stat::HEAL,   Stat::SHIELD,
                                                    Stat::BURN,   Stat::POISON, Stat::SHOCK};

// `fraction` of `amount` rounded up; a product a hair above a whole number
// (0.6 * 10 in doubles) stays that whole number.
double devoured_share(double fraction, double amount);

class CosmivoreAbility : public Ability {
 public:
  PerLevel pct_per_level{0.2, 0.4, 0.6, 6.0};

  std::string get_description(const MonsterInstance& monster) override;
  void on_shop_rerolled(MonsterInstance& me, RunAccess& run_data, const MonsterList& shop_monsters) override;
};

}  // namespace kelvari
