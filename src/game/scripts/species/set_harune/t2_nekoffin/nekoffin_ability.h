#pragma once
// Nekoffin: when it is knocked out its team finds trinkets for the run, drawn
// from the battle's generator with putting back, so one trinket may come
// several times.

#include "game/scripts/abilities/ability_families.h"

namespace kelvari {

class NekoffinAbility : public Ability {
 public:
  PerLevel trinket_tier_by_level{1, 1, 1, 1};
  PerLevel trinket_count_by_level{1, 2, 3, 12};

  std::string get_description(const MonsterInstance& monster) override;
  void on_knocked_out(BattleAccess& sim, BattleUnit& unit) override;
};

}  // namespace kelvari
