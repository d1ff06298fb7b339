#pragma once
// Lumijel: at battle start its grown allies (level 3 and up) hit and heal
// harder for good; lumijel itself gains nothing.

#include "game/scripts/abilities/ability_families.h"

namespace kelvari {

class LumijelAbility : public Ability {
 public:
  static constexpr int MIN_ALLY_LEVEL = 3;
  PerLevel buff_per_level{15, 30, 45, 180};

  std::string get_description(const MonsterInstance& monster) override;
  TargetDir get_target_direction() override { return TargetDir::ALL_ALLIES; }
  SynergyIndices get_synergy_team_indices(const MonsterInstance& me, RunAccess& run_data, const std::string& my_zone,
                                          int my_slot_index) override;
  void on_battle_start(BattleAccess& sim, BattleUnit& unit) override;
};

}  // namespace kelvari
