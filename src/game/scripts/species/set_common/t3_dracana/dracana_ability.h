#pragma once
// dracana: a spark-tender that charges the unit to its left at every cast
// and, being all charge itself, takes none from anyone.

#include <string>

#include "game/scripts/abilities/ability_families.h"

namespace kelvari {

class DracanaAbility : public Ability {
 public:
  PerLevel progress_per_level{1, 2, 3, 18};  // seconds
  TargetDir target_dir = TargetDir::LEFT;

  std::string get_description(const MonsterInstance& monster) override;
  bool can_receive_charge() override { return false; }
  TargetDir get_target_direction() override { return target_dir; }
  SynergyIndices get_synergy_team_indices(const MonsterInstance& me, RunAccess& run_data, const std::string& my_zone,
                                          int my_slot_index) override;
  void on_cast(BattleAccess& sim, BattleUnit& unit) override;

 protected:
  std::string describe_with(const MonsterInstance& monster, std::string_view key, const std::string& stat_mod);
};

}  // namespace kelvari
