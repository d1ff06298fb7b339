#pragma once
// Cawnushi: grows for good whenever anyone falls, friend or foe, itself
// included.

#include "game/scripts/abilities/ability_families.h"

namespace kelvari {

class CawnushiAbility : public Ability {
 public:
  PerLevel damage_buff_per_level{60, 120, 180, 1440};

  std::string get_description(const MonsterInstance& monster) override;
  void on_any_knocked_out(BattleAccess& sim, BattleUnit& me, BattleUnit& victim) override;
};

}  // namespace kelvari
