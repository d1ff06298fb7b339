#pragma once
// dirgefin: its dirge knocks out every tier-1 creature in the battle, its own
// team's included. A protect charge absorbs the knockout as usual.

#include <string>

#include "game/scripts/abilities/ability_families.h"

namespace kelvari {

class DirgefinAbility : public Ability {
 public:
  static constexpr int DOOMED_TIER = 1;

  std::string get_description(const MonsterInstance& monster) override;
  SynergyIndices get_synergy_team_indices(const MonsterInstance& me, RunAccess& run_data, const std::string& my_zone,
                                          int my_slot_index) override;
  void on_cast(BattleAccess& sim, BattleUnit& unit) override;

  static bool is_doomed(const BattleUnit& unit);
};

}  // namespace kelvari
