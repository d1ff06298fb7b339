#pragma once
// craghorn: every item the player uses (and every repeat of an item's use)
// while it is on the team or bench hardens it: permanent damage and the same
// amount of shield.

#include <string>

#include "game/scripts/abilities/ability_families.h"

namespace kelvari {

class CraghornAbility : public Ability {
 public:
  static constexpr double DAMAGE_DELAY = 0.0;
  static constexpr double SHIELD_DELAY = 0.2;
  PerLevel buff_per_level{20, 40, 60, 120};

  std::string get_description(const MonsterInstance& monster) override;
  void on_item_bought(MonsterInstance& me, const ItemData& item) override;
};

}  // namespace kelvari
