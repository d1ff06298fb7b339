#pragma once
// Vengrieve: each cast knocks out the enemy facing it (a random living enemy
// at level 4) and, when the knockout lands, takes over that enemy's outputs
// and extra casts for the battle.

#include "game/scripts/abilities/ability_families.h"

namespace kelvari {

class VengrieveAbility : public Ability {
 public:
  static constexpr double BASE_CAST_CT = 1.0;
  static constexpr int RANDOM_TARGET_LEVEL = 4;

  std::string get_description(const MonsterInstance& monster) override;
  TargetDir get_target_direction() override { return TargetDir::MIRROR; }
  void on_cast(BattleAccess& sim, BattleUnit& unit) override;

 private:
  static BattleUnit* pick_target(BattleAccess& sim, BattleUnit& unit);
};

}  // namespace kelvari
