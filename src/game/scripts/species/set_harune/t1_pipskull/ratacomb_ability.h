#pragma once
// Ratacomb: every knockout of its own leaves it casting more for the run.

#include "game/scripts/abilities/ability_families.h"

namespace kelvari {

class RatacombAbility : public Ability {
 public:
  PerLevel cast_buff_per_level{1, 2, 3, 6};

  std::string get_description(const MonsterInstance& monster) override;
  void on_knocked_out(BattleAccess& sim, BattleUnit& unit) override;
};

}  // namespace kelvari
