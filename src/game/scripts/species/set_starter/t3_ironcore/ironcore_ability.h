#pragma once
// ironcore: each cast pushes charge into its electric neighbours, advancing
// their cooldowns. It refuses charge itself, so ironcores never feed each other.

#include <string>

#include "game/scripts/abilities/ability_families.h"

namespace kelvari {

class IroncoreAbility : public Ability {
 public:
  std::string target_type_id = "electric";
  PerLevel progress_per_level{1, 2, 3, 6};  // seconds

  std::string get_description(const MonsterInstance& monster) override;
  bool can_receive_charge() override { return false; }
  TargetDir get_target_direction() override { return TargetDir::ALL_ADJACENT; }
  SynergyIndices get_synergy_team_indices(const MonsterInstance& me, RunAccess& run_data, const std::string& my_zone,
                                          int my_slot_index) override;
  void on_cast(BattleAccess& sim, BattleUnit& unit) override;
};

}  // namespace kelvari
