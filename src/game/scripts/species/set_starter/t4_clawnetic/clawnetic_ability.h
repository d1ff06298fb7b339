#pragma once
// clawnetic: whenever another ally lands a shock cast, clawnetic draws a
// second of charge from it. Its own shock casts and the enemy's do nothing.

#include <string>

#include "game/scripts/abilities/ability_families.h"

namespace kelvari {

class ClawneticAbility : public Ability {
 public:
  double charge_seconds = 1.0;

  std::string get_description(const MonsterInstance& monster) override;
  void on_monster_casted(BattleUnit& me, BattleUnit& source_unit, BattleAccess& sim,
                         const EffectsSummary& effects_summary) override;
};

}  // namespace kelvari
