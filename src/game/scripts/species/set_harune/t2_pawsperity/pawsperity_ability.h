#pragma once
// Pawsperity: each won battle beckons trinkets for the run, all different,
// drawn from the run's seeded source so a replay of the run draws alike.
// Relayed in battle they arrive at once, otherwise after the battle.

#include "game/scripts/abilities/ability_families.h"

namespace kelvari {

class PawsperityAbility : public Ability {
 public:
  int trinket_tier = 1;
  PerLevel trinket_count_by_level{1, 2, 3, 6};

  std::string get_description(const MonsterInstance& monster) override;
  void on_victory(MonsterInstance& me, RunAccess& run_data) override;
};

}  // namespace kelvari
