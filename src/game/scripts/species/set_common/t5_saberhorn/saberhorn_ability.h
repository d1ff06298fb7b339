#pragma once
// saberhorn: a duelling dragon that hands extra casts to the first living ally
// on its right and pays for it with a slower cooldown of its own.

#include <string>

#include "game/scripts/abilities/ability_families.h"

namespace kelvari {

class SaberhornAbility : public Ability {
 public:
  PerLevel multicast_bonus_per_level{1, 2, 3, 24};
  TargetDir target_dir = TargetDir::RIGHT;
  double cd_increase = 8.0;  // seconds

  std::string get_description(const MonsterInstance& monster) override;
  TargetDir get_target_direction() override { return target_dir; }
  SynergyIndices get_synergy_team_indices(const MonsterInstance& me, RunAccess& run_data, const std::string& my_zone,
                                          int my_slot_index) override;
  void on_cast(BattleAccess& sim, BattleUnit& unit) override;
};

}  // namespace kelvari
