#pragma once
// Mallogre: after every other battle-start ability, it hardens for good by
// every trinket its side holds.

#include "game/scripts/abilities/ability_families.h"

namespace kelvari {

class MallogreAbility : public Ability {
 public:
  PerLevel buff_per_level{4, 8, 12, 96};

  std::string get_description(const MonsterInstance& monster) override;
  int get_priority() override { return -100; }
  void on_battle_start(BattleAccess& sim, BattleUnit& unit) override;
};

}  // namespace kelvari
