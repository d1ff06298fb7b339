#pragma once
// talonite: a crag-nesting raptor that grows at every battle start, shielded
// by the rock allies beside it and quickened by the flying ones.

#include <string>
#include <string_view>

#include "game/scripts/abilities/ability_families.h"

namespace kelvari {

class TaloniteAbility : public Ability {
 public:
  static constexpr std::string_view ROCK_TYPE_ID = "rock";
  static constexpr std::string_view FLYING_TYPE_ID = "flying";
  PerLevel shield_per_rock_ally{20, 40, 60, 120};
  PerLevel cast_ct_per_flying_ally{1, 2, 3, 6};

  std::string get_description(const MonsterInstance& monster) override;
  SynergyIndices get_synergy_team_indices(const MonsterInstance& me, RunAccess& run_data, const std::string& my_zone,
                                          int my_slot_index) override;
  void on_battle_start(BattleAccess& sim, BattleUnit& unit) override;
};

}  // namespace kelvari
