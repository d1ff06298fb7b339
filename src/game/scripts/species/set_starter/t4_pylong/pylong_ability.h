#pragma once
// pylong: a living pylon that amplifies the shock of its neighbour (the ally
// to its left; the shiny form every adjacent ally) as an ongoing gain.

#include <string>

#include "game/scripts/abilities/ability_families.h"

namespace kelvari {

class PylongAbility : public Ability {
 public:
  PerLevel shock_mult_per_level{1, 2, 3, 24};
  TargetDir direction = TargetDir::LEFT;

  std::string get_description(const MonsterInstance& monster) override;
  TargetDir get_target_direction() override { return direction; }
  SynergyIndices get_synergy_team_indices(const MonsterInstance& me, RunAccess& run_data, const std::string& my_zone,
                                          int my_slot_index) override;
  void on_ongoing_update(OngoingUnit& me, const OngoingUnits& all_units) override;

 protected:
  // "+100%": the factor as a percent gain, without colour.
  std::string percent_text(int level) const;
};

}  // namespace kelvari
