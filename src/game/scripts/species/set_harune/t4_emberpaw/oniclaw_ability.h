#pragma once
// Oniclaw: every burning cast of its team multiplies its damage for the
// battle, its own casts included.

#include "game/scripts/abilities/ability_families.h"

namespace kelvari {

class OniclawAbility : public Ability {
 public:
  PerLevel mult_per_level{0.5, 1.0, 1.5, 12};

  std::string get_description(const MonsterInstance& monster) override;
  void on_monster_casted(BattleUnit& me, BattleUnit& source_unit, BattleAccess& sim,
                         const EffectsSummary& effects_summary) override;
};

}  // namespace kelvari
