#pragma once
// celestia: a star-watcher that, as the battle opens, silences every living
// creature of its row whose ability works as an ongoing effect (both teams;
// the shiny form only the enemy's). Start-of-battle repeat offers never count
// it, though a repeat still runs it again.

#include <string>

#include "game/model/ability.h"

namespace kelvari {

class CelestiaAbility : public Ability {
 public:
  bool enemies_only = false;

  std::string get_description(const MonsterInstance& monster) override;
  bool benefits_from_battle_start_repeats() override { return false; }
  SynergyIndices get_synergy_team_indices(const MonsterInstance& me, RunAccess& run_data, const std::string& my_zone,
                                          int my_slot_index) override;
  void on_battle_start(BattleAccess& sim, BattleUnit& unit) override;
};

}  // namespace kelvari
