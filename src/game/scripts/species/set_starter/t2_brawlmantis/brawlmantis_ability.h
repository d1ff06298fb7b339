#pragma once
// brawlmantis: after every won battle it and the tier-1 creatures of the team
// grow stronger for the rest of the run. Only team members hear victories, so
// a brawlmantis on the bench trains nobody.

#include <string>

#include "game/scripts/abilities/ability_families.h"

namespace kelvari {

class BrawlmantisAbility : public Ability {
 public:
  static constexpr int TRAINED_TIER = 1;
  PerLevel damage_buff_per_level{12, 24, 36, 72};

  std::string get_description(const MonsterInstance& monster) override;
  void on_victory(MonsterInstance& me, RunAccess& run_data) override;
};

}  // namespace kelvari
