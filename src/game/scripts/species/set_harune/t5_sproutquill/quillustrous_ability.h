#pragma once
// Quillustrous: after the other ongoing effects have settled, it takes a share
// of every ally's damage (other quillustrous left out).

#include "game/scripts/abilities/ability_families.h"

namespace kelvari {

class QuillustrousAbility : public Ability {
 public:
  static constexpr const char* SPECIES_ID = "quillustrous";
  PerLevel mult_per_level{0.5, 1.0, 1.5, 15.0};

  std::string get_description(const MonsterInstance& monster) override;
  TargetDir get_target_direction() override { return TargetDir::ALL_ALLIES; }
  int get_ongoing_priority() override { return -6; }
  SynergyIndices get_synergy_team_indices(const MonsterInstance& me, RunAccess& run_data, const std::string& my_zone,
                                          int my_slot_index) override;
  void on_ongoing_cleanup(OngoingUnit& me, const OngoingUnits& all_units) override;
  void on_ongoing_update(OngoingUnit& me, const OngoingUnits& all_units) override;
};

}  // namespace kelvari
