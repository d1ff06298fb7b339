#pragma once
// Pompummel: each cast lets the ally above it win the battle early, running
// that ally's victory ability on the spot. The shiny reaches every neighbour.

#include "game/scripts/abilities/ability_families.h"

namespace kelvari {

class PompummelAbility : public Ability {
 public:
  std::string get_description(const MonsterInstance& monster) override;
  TargetDir get_target_direction() override { return TargetDir::ABOVE; }
  SynergyIndices get_synergy_team_indices(const MonsterInstance& me, RunAccess& run_data, const std::string& my_zone,
                                          int my_slot_index) override;
  void on_cast(BattleAccess& sim, BattleUnit& unit) override;

 protected:
  virtual const char* description_key() const { return "monster.ability.pompummel"; }
};

}  // namespace kelvari
