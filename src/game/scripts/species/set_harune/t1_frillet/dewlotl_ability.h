#pragma once
// Dewlotl: grows whenever another creature of its side levels up, in the shop
// or in battle.

#include "game/scripts/abilities/ability_families.h"

namespace kelvari {

class DewlotlAbility : public Ability {
 public:
  double buff_amount = 40;

  std::string get_description(const MonsterInstance& monster) override;
  void on_ally_level_up(MonsterInstance& me, MonsterInstance& leveled, RunAccess& run_data) override;
};

}  // namespace kelvari
