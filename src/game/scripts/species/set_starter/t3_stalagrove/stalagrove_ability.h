#pragma once
// stalagrove: every shield its team gains from a cast hardens into damage for
// the rest of the battle (the shield after the team's shielding multipliers).
// Shields of the enemy team do nothing for it.

#include <string>

#include "game/scripts/abilities/ability_families.h"

namespace kelvari {

class StalagroveAbility : public Ability {
 public:
  PerLevel mult_per_level{0.15, 0.3, 0.45, 1.8};

  std::string get_description(const MonsterInstance& monster) override;
  void on_team_shielded(BattleUnit& me, BattleAccess& sim, int team_id, double amount) override;
};

}  // namespace kelvari
