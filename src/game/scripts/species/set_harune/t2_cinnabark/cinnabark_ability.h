#pragma once
// Cinnabark: in battle its bark thickens with the enemy team's poison, an
// ongoing shield that follows those stacks at every ongoing pass. Outside a
// battle there is no enemy and it gives nothing; the battle it fights in is
// held weakly and reads as gone once that battle is over.

#include "game/scripts/abilities/ability_families.h"
#include "game/scripts/species/set_harune/harune_kit.h"

namespace kelvari {

class CinnabarkAbility : public Ability {
 public:
  static constexpr const char* BUFF_SOURCE = "cinnabark";
  PerLevel shield_mult_per_level{1.0, 2.0, 3.0, 6.0};

  // The enemy team's poison stacks while its battle lasts, else 0.
  int enemy_poison_stacks();

  std::string get_description(const MonsterInstance& monster) override;
  void on_battle_initialized(BattleAccess& sim, BattleUnit& unit) override;
  void on_ongoing_update(OngoingUnit& me, const OngoingUnits& all_units) override;

 private:
  harune::RememberedBattle _battle;
  int _team_id = -1;
};

}  // namespace kelvari
