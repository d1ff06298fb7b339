#pragma once
// Sukoi: its cast lifts the ally above it a level for this battle (the level
// comes back down when the battle is committed). Below level 4 only its first
// cast of a battle does so, at level 4 every cast; allies at the cap or above
// are left as they are.

#include <string>
#include <vector>

#include "game/scripts/abilities/ability_families.h"

namespace kelvari {

class SukoiAbility : public Ability {
 public:
  std::string get_description(const MonsterInstance& monster) override;
  TargetDir get_target_direction() override { return TargetDir::ABOVE; }
  SynergyIndices get_synergy_team_indices(const MonsterInstance& me, RunAccess& run_data, const std::string& my_zone,
                                          int my_slot_index) override;
  void on_battle_initialized(BattleAccess& sim, BattleUnit& unit) override;
  void on_cast(BattleAccess& sim, BattleUnit& unit) override;

 protected:
  virtual std::vector<TargetDir> _get_buff_directions() const { return {TargetDir::ABOVE}; }
  virtual int _get_level_cap() const { return 3; }
  virtual std::string _base_description_key() const { return "monster.ability.sukoi"; }

 private:
  bool _has_cast = false;
};

}  // namespace kelvari
