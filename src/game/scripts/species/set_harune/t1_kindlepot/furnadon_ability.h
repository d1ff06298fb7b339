#pragma once
// Furnadon: burns harder for every different trinket its run holds.

#include "game/scripts/abilities/ability_families.h"
#include "game/scripts/species/set_harune/harune_kit.h"

namespace kelvari {

class FurnadonAbility : public Ability {
 public:
  PerLevel burn_per_level{2, 4, 6, 12};

  // Different trinket ids the run holds (0 without a run).
  static int distinct_trinkets(const RunAccess* run);

  std::string get_description(const MonsterInstance& monster) override;
  void on_battle_initialized(BattleAccess& sim, BattleUnit& unit) override;
  void on_ongoing_cleanup(OngoingUnit& me, const OngoingUnits& all_units) override;
  void on_ongoing_update(OngoingUnit& me, const OngoingUnits& all_units) override;

 private:
  harune::RememberedBattle _battle;
};

}  // namespace kelvari
