#pragma once
// gaiadrasil: the world tree draws its strength from the damage of the allies
// around it, fallen ones included, as an ongoing gain after every other
// ongoing effect has settled. Other gaiadrasils feed it nothing.

#include <string>

#include "game/scripts/abilities/ability_families.h"

namespace kelvari {

class GaiadrasilAbility : public Ability {
 public:
  static constexpr int ONGOING_PRIORITY = -6;

  StatKey buff_stat = Stat::DAMAGE;
  PerLevel mult_per_level{1.0, 1.0, 1.0, 10};

  std::string get_description(const MonsterInstance& monster) override;
  TargetDir get_target_direction() override { return TargetDir::ALL_ADJACENT; }
  SynergyIndices get_synergy_team_indices(const MonsterInstance& me, RunAccess& run_data, const std::string& my_zone,
                                          int my_slot_index) override;
  int get_ongoing_priority() override { return ONGOING_PRIORITY; }
  void on_ongoing_update(OngoingUnit& me, const OngoingUnits& all_units) override;
};

}  // namespace kelvari
