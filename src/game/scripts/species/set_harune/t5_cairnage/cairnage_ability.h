#pragma once
// Cairnage: each cast turns every living ally's shield into damage for the
// battle, by a factor that grows steeply at level 4.

#include "game/scripts/abilities/ability_families.h"

namespace kelvari {

class CairnageAbility : public Ability {
 public:
  PerLevel shield_mult_per_level{0.8, 1.6, 2.4, 19.2};

  std::string get_description(const MonsterInstance& monster) override;
  TargetDir get_target_direction() override { return TargetDir::ALL_ALLIES; }
  SynergyIndices get_synergy_team_indices(const MonsterInstance& me, RunAccess& run_data, const std::string& my_zone,
                                          int my_slot_index) override;
  void on_cast(BattleAccess& sim, BattleUnit& unit) override;
};

}  // namespace kelvari
