#pragma once
// prismagon: each cast it grows by the number of distinct types on its team,
// knocked-out allies and itself included; a wildcard creature counts as every
// type.

#include <string>

#include "game/scripts/abilities/ability_families.h"

namespace kelvari {

class PrismagonAbility : public Ability {
 public:
  PerLevel damage_per_level{10, 20, 30, 240};

  std::string get_description(const MonsterInstance& monster) override;
  void on_cast(BattleAccess& sim, BattleUnit& unit) override;

  // The distinct types of the creatures (empty entries skipped).
  static int count_unique_types(const MonsterList& creatures);
};

}  // namespace kelvari
