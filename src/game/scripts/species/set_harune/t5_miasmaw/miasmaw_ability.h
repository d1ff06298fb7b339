#pragma once
// Miasmaw: late in the battle-start order it adds up the poison of its living
// allies (other miasmaws left out) and takes it over, multiplied, for the
// battle. The allies keep theirs.

#include "game/scripts/abilities/ability_families.h"

namespace kelvari {

class MiasmawAbility : public Ability {
 public:
  static constexpr const char* SPECIES_ID = "miasmaw";
  static constexpr double VISUAL_DELAY = 0.3;
  PerLevel poison_mult_per_level{1.0, 2.0, 3.0, 24.0};

  std::string get_description(const MonsterInstance& monster) override;
  TargetDir get_target_direction() override { return TargetDir::ALL_ALLIES; }
  int get_priority() override { return -10; }
  SynergyIndices get_synergy_team_indices(const MonsterInstance& me, RunAccess& run_data, const std::string& my_zone,
                                          int my_slot_index) override;
  void on_battle_start(BattleAccess& sim, BattleUnit& unit) override;
};

}  // namespace kelvari
