#pragma once
// Leafleap: buying it enchants the shop, so every creature offered from then
// on comes with more damage.

#include "game/scripts/abilities/ability_families.h"

namespace kelvari {

class LeafleapAbility : public Ability {
 public:
  PerLevel damage_per_level{5, 10, 15, 30};

  std::string get_description(const MonsterInstance& monster) override;
  void on_bought(MonsterInstance& me, RunAccess& run_data) override;
};

}  // namespace kelvari
