#pragma once
// Beetdown: every won battle leaves it stronger for the rest of the run.

#include "game/scripts/abilities/ability_families.h"

namespace kelvari {

class BeetdownAbility : public Ability {
 public:
  PerLevel buff_per_level{250.0, 250.0, 250.0, 500.0};

  std::string get_description(const MonsterInstance& monster) override;
  void on_victory(MonsterInstance& me, RunAccess& run_data) override;
};

}  // namespace kelvari
