#pragma once
// onsetra: a dragon whose presence makes its neighbour's ongoing effect work
// more times at every recalculation (the ally to its left; the shiny form
// its four neighbours, every ally under global targeting).

#include <string>

#include "game/scripts/abilities/ability_families.h"

namespace kelvari {

class OnsetraAbility : public Ability {
 public:
  PerLevel repeats_per_level{1, 2, 3, 24};
  TargetDir direction = TargetDir::LEFT;

  std::string get_description(const MonsterInstance& monster) override;
  TargetDir get_target_direction() override { return direction; }
  SynergyIndices get_synergy_team_indices(const MonsterInstance& me, RunAccess& run_data, const std::string& my_zone,
                                          int my_slot_index) override;
  void on_compute_ongoing_repeats(OngoingUnit& me, const OngoingUnits& all_units, RepeatCounts& repeats) override;
};

}  // namespace kelvari
