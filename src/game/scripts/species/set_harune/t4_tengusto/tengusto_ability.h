#pragma once
// Tengusto: stronger for every win of its run. In battle it counts its side's
// wins while that battle lasts; otherwise the live run's.

#include "game/scripts/abilities/ability_families.h"
#include "game/scripts/species/set_harune/harune_kit.h"

namespace kelvari {

class TengustoAbility : public Ability {
 public:
  PerLevel damage_per_level{60, 120, 180, 720};

  int wins(OngoingUnit& me);

  std::string get_description(const MonsterInstance& monster) override;
  void on_battle_initialized(BattleAccess& sim, BattleUnit& unit) override;
  void on_ongoing_cleanup(OngoingUnit& me, const OngoingUnits& all_units) override;
  void on_ongoing_update(OngoingUnit& me, const OngoingUnits& all_units) override;

 private:
  harune::RememberedBattle _battle;
};

}  // namespace kelvari
