#pragma once
// Petrirex: each cast knocks out its own neighbours (every ally under global
// targeting) and hardens for good by each knockout that happened. A protect
// charge saves the ally, and that ally adds nothing.

#include "game/scripts/abilities/ability_families.h"

namespace kelvari {

class PetrirexAbility : public Ability {
 public:
  PerLevel buff_per_level{32, 64, 96, 384};

  virtual double get_buff_amount(int level) const { return amount_for_level(buff_per_level, level); }

  std::string get_description(const MonsterInstance& monster) override;
  TargetDir get_target_direction() override { return TargetDir::ALL_ADJACENT; }
  SynergyIndices get_synergy_team_indices(const MonsterInstance& me, RunAccess& run_data, const std::string& my_zone,
                                          int my_slot_index) override;
  void on_cast(BattleAccess& sim, BattleUnit& unit) override;
};

}  // namespace kelvari
