#pragma once
// Kickrane: each victory makes it and the rest of the team hit harder for
// good. From the bench it hears no victory.

#include "game/scripts/abilities/ability_families.h"

namespace kelvari {

class KickraneAbility : public Ability {
 public:
  PerLevel damage_buff_per_level{20, 40, 60, 240};

  std::string get_description(const MonsterInstance& monster) override;
  SynergyIndices get_synergy_team_indices(const MonsterInstance& me, RunAccess& run_data, const std::string& my_zone,
                                          int my_slot_index) override;
  void on_victory(MonsterInstance& me, RunAccess& run_data) override;
};

}  // namespace kelvari
