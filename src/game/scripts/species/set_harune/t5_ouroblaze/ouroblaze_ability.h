#pragma once
// Ouroblaze: while its battle lasts, it burns harder the more burn stacks the
// enemy team carries, following the stacks pass by pass.

#include "game/scripts/abilities/ability_families.h"
#include "game/scripts/species/set_harune/harune_kit.h"

namespace kelvari {

class OuroblazeAbility : public Ability {
 public:
  // Every pass clears text sources first, so the bonus is always the last count.
  static constexpr const char* BUFF_SOURCE = "ouroblaze";
  PerLevel percent_per_level{0.5, 1.0, 1.5, 15.0};

  // The enemy team's burn stacks in the remembered battle; 0 without one.
  int enemy_burn_stacks();

  std::string get_description(const MonsterInstance& monster) override;
  void on_battle_initialized(BattleAccess& sim, BattleUnit& unit) override;
  void on_ongoing_cleanup(OngoingUnit& me, const OngoingUnits& all_units) override;
  void on_ongoing_update(OngoingUnit& me, const OngoingUnits& all_units) override;

 private:
  harune::RememberedBattle _battle;
  int _team_id = -1;
};

}  // namespace kelvari
