#pragma once
// Sproach: bought late in a hard run, it hits harder by every life the run
// has lost.

#include "game/scripts/abilities/ability_families.h"

namespace kelvari {

class SproachAbility : public Ability {
 public:
  PerLevel damage_per_life{30, 60, 90, 360};

  std::string get_description(const MonsterInstance& monster) override;
  void on_bought(MonsterInstance& me, RunAccess& run_data) override;
};

}  // namespace kelvari
