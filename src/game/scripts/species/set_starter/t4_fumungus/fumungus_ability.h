#pragma once
// fumungus: in battle it feeds on the poison of the enemy team, an ongoing
// damage gain that follows those stacks at every ongoing pass. In the shop
// there is no enemy and it does nothing.
//
// The ability object outlives its battle (the committed creature stays in the
// run; watched copies are thrown away with their battle), so it keeps only a
// weak handle to the simulation and its team there, dropped once that battle
// is over or gone.

#include <memory>
#include <string>

#include "game/scripts/abilities/ability_families.h"

namespace kelvari {

class FumungusAbility : public Ability {
 public:
  static constexpr const char* BUFF_SOURCE = "fumungus";
  PerLevel damage_mult_per_level{1.0, 2.0, 3.0, 12.0};

  std::string get_description(const MonsterInstance& monster) override;
  void on_battle_initialized(BattleAccess& sim, BattleUnit& unit) override;
  void on_ongoing_update(OngoingUnit& me, const OngoingUnits& all_units) override;

 private:
  void forget_battle();

  std::weak_ptr<BattleAccess> _sim_ref;
  int _my_team_id = -1;
};

}  // namespace kelvari
