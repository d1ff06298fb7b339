#pragma once
// formiqueen: while it stands beside them, the tier-1 creatures of its team
// work faster (an ongoing cooldown speed gain that follows its neighbours).

#include <string>

#include "game/scripts/abilities/ability_families.h"

namespace kelvari {

class FormiqueenAbility : public Ability {
 public:
  static constexpr int WORKER_TIER = 1;
  PerLevel cd_speed_per_level{0.25, 0.5, 0.75, 2.25};

  std::string get_description(const MonsterInstance& monster) override;
  TargetDir get_target_direction() override { return TargetDir::ALL_ADJACENT; }
  SynergyIndices get_synergy_team_indices(const MonsterInstance& me, RunAccess& run_data, const std::string& my_zone,
                                          int my_slot_index) override;
  void on_ongoing_update(OngoingUnit& me, const OngoingUnits& all_units) override;
};

}  // namespace kelvari
