#pragma once
// thorntail: every poison cast of its team, its own included, sharpens it for
// the rest of the run. Casts reach it even while it is knocked out, but not
// while it is silenced.

#include <string>

#include "game/scripts/abilities/ability_families.h"

namespace kelvari {

class ThorntailAbility : public Ability {
 public:
  PerLevel damage_buff_per_level{8, 16, 24, 96};

  std::string get_description(const MonsterInstance& monster) override;
  void on_monster_casted(BattleUnit& me, BattleUnit& source_unit, BattleAccess& sim,
                         const EffectsSummary& effects_summary) override;
};

// True when the cast's summary holds an entry of the status with a value above 0.
bool cast_applied(const EffectsSummary& effects_summary, std::string_view status);

}  // namespace kelvari
