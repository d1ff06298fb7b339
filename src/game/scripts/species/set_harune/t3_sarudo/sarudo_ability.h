#pragma once
// Sarudo: after a battle the player did not win, its neighbours on the team
// (every other team creature under global targeting) run their victory
// effects as often as its level says. From the bench it does nothing.

#include "game/scripts/abilities/ability_families.h"

namespace kelvari {

class SarudoAbility : public Ability {
 public:
  PerLevel repeats_per_level{1, 2, 3, 6};
  TargetDir relay_direction = TargetDir::ALL_ADJACENT;
  const char* description_key = "monster.ability.sarudo";

  std::string get_description(const MonsterInstance& monster) override;
  TargetDir get_target_direction() override { return relay_direction; }
  SynergyIndices get_synergy_team_indices(const MonsterInstance& me, RunAccess& run_data, const std::string& my_zone,
                                          int my_slot_index) override;
  void on_defeat(MonsterInstance& me, RunAccess& run_data) override;
};

}  // namespace kelvari
