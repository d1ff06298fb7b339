#pragma once
// Sunsage, scorchimp's evolution: at every battle start it speeds up its
// cooldown permanently for each fire ally still standing. The gain stays, so
// sunsage quickens from battle to battle.

#include <string>

#include "game/model/ability.h"

namespace kelvari {

class SunsageAbility : public Ability {
 public:
  static constexpr std::string_view TARGET_TYPE_ID = "fire";

  // Cooldown speed per fire ally, the same at every level.
  double speed_per_ally = 0.2;

  std::string get_description(const MonsterInstance& monster) override;
  SynergyIndices get_synergy_team_indices(const MonsterInstance& me, RunAccess& run_data, const std::string& my_zone,
                                          int my_slot_index) override;
  void on_battle_start(BattleAccess& sim, BattleUnit& unit) override;
};

}  // namespace kelvari
