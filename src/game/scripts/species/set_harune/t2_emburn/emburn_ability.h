#pragma once
// Emburn: every knockout on its own team stokes it, its own included and
// those that come after it fell, with burn for good.

#include "game/scripts/abilities/ability_families.h"

namespace kelvari {

class EmburnAbility : public Ability {
 public:
  PerLevel burn_buff_per_level{3, 6, 9, 18};

  std::string get_description(const MonsterInstance& monster) override;
  void on_knocked_out(BattleAccess& sim, BattleUnit& unit) override;
  void on_ally_knocked_out(BattleAccess& sim, BattleUnit& me, BattleUnit& victim) override;

 private:
  void stoke(BattleUnit& me) const;
};

}  // namespace kelvari
