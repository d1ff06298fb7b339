#pragma once
// aegistruct: at battle start it mirrors the shield of its neighbours into a
// shield of its own for the battle, without taking anything from them. Other
// aegistructs are ignored, so two side by side cannot feed each other.

#include <string>

#include "game/scripts/abilities/ability_families.h"

namespace kelvari {

class AegistructAbility : public Ability {
 public:
  static constexpr const char* SPECIES_ID = "aegistruct";
  static constexpr double VISUAL_DELAY = 0.3;
  PerLevel shield_mult_per_level{1.0, 2.0, 3.0, 12.0};

  std::string get_description(const MonsterInstance& monster) override;
  TargetDir get_target_direction() override { return TargetDir::ALL_ADJACENT; }
  SynergyIndices get_synergy_team_indices(const MonsterInstance& me, RunAccess& run_data, const std::string& my_zone,
                                          int my_slot_index) override;
  void on_battle_start(BattleAccess& sim, BattleUnit& unit) override;

  // {multiplier}: "" for 1, "2x " for a whole factor, "1.2x " otherwise.
  static std::string multiplier_text(double factor);
};

}  // namespace kelvari
