#pragma once
// wishwash: at battle start it washes up trinkets for its team, all
// different. Other species extend it and set only the two tables.

#include <string>

#include "game/scripts/abilities/ability_families.h"

namespace kelvari {

class WishWashAbility : public Ability {
 public:
  PerLevel trinket_tier_by_level{3, 4, 5, 5};
  PerLevel trinket_count_by_level{1, 1, 1, 4};

  std::string get_description(const MonsterInstance& monster) override;
  void on_battle_start(BattleAccess& sim, BattleUnit& unit) override;
};

}  // namespace kelvari
