#pragma once
// Danuki: takes in part of a fallen ally's damage for the rest of the battle,
// also while it is down itself; fallen danukis give nothing.

#include "game/scripts/abilities/ability_families.h"

namespace kelvari {

class DanukiAbility : public Ability {
 public:
  static constexpr const char* SPECIES_ID = "danuki";
  PerLevel damage_gain_pct_per_level{0.85, 0.85, 0.85, 0.85};

  std::string get_description(const MonsterInstance& monster) override;
  void on_ally_knocked_out(BattleAccess& sim, BattleUnit& me, BattleUnit& victim) override;
};

}  // namespace kelvari
