#pragma once
// omnichrome: last of all battle starts, it takes in a share of the output
// statistics of the strongest enemy still standing, for good.

#include <string>

#include "game/scripts/abilities/ability_families.h"
#include "game/scripts/species/set_common/t6_cosmivore/cosmivore_ability.h"

namespace kelvari {

class OmnichromeAbility : public Ability {
 public:
  static constexpr const auto& COPY_STATS = DEVOUR_STATS;
  PerLevel pct_per_level{0.8, 1.6, 2.4, 24.0};

  std::string get_description(const MonsterInstance& monster) override;
  int get_priority() override { return -1000; }
  void on_battle_start(BattleAccess& sim, BattleUnit& unit) override;
};

}  // namespace kelvari
