#pragma once
// Shikitsune: its cast waits for every other cast of the same battle step,
// then raises every fallen ally and speeds them up for the battle.

#include "game/scripts/abilities/ability_families.h"

namespace kelvari {

class ShikitsuneAbility : public Ability {
 public:
  PerLevel cooldown_speed_per_level{0.15, 0.3, 0.45, 1.8};

  std::string get_description(const MonsterInstance& monster) override;
  TargetDir get_target_direction() override { return TargetDir::ALL_ALLIES; }
  bool resolves_after_same_tick_casts() override { return true; }
  void on_cast(BattleAccess& sim, BattleUnit& unit) override;
};

}  // namespace kelvari
