#pragma once
// geminiss: a twin-headed serpent whose every cast multiplies the shields of
// its shielded neighbours a little more, for the rest of the battle.

#include <string>

#include "game/scripts/abilities/ability_families.h"

namespace kelvari {

class BuffStatPercentAbility : public Ability {
 public:
  StatKey buff_stat = Stat::SHIELD;
  PerLevel percent_per_level{0.5, 1.0, 1.5, 15};

  std::string get_description(const MonsterInstance& monster) override;
  TargetDir get_target_direction() override { return TargetDir::ALL_ADJACENT; }
  SynergyIndices get_synergy_team_indices(const MonsterInstance& me, RunAccess& run_data, const std::string& my_zone,
                                          int my_slot_index) override;
  void on_cast(BattleAccess& sim, BattleUnit& unit) override;
};

}  // namespace kelvari
