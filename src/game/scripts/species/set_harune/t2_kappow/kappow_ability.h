#pragma once
// Kappow: each won battle raises it a level, past level 4 as well (up to the
// uncapped maximum), while merges still stop at level 3. Every level above 4
// adds damage on top of its level-4 stats.

#include "game/scripts/abilities/ability_families.h"

namespace kelvari {

class KappowAbility : public Ability {
 public:
  int overlevel_damage_per_level = 150;

  std::string get_description(const MonsterInstance& monster) override;
  bool has_uncapped_levels() override { return true; }
  int get_overlevel_damage_per_level() override { return overlevel_damage_per_level; }
  void on_victory(MonsterInstance& me, RunAccess& run_data) override;
};

}  // namespace kelvari
