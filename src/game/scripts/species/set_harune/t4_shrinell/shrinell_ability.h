#pragma once
// Shrinell: the ally to its left (every neighbour for the shiny form) gets
// faster for every trinket its side holds. In battle it counts its side's
// trinkets while that battle lasts; otherwise those of the run that owns it.

#include "game/scripts/abilities/ability_families.h"
#include "game/scripts/species/set_harune/harune_kit.h"

namespace kelvari {

class ShrinellAbility : public Ability {
 public:
  PerLevel cooldown_speed_per_level{0.005, 0.01, 0.015, 0.12};

  // "+0.5%" for 0.005, "+1%" for 0.01, in the cooldown-speed colour.
  static std::string percent_text(double fraction);
  // Trinkets held by the run this shrinell fights or waits for.
  int trinkets_held(OngoingUnit& me);
  int trinkets_held(const MonsterInstance& monster);

  std::string get_description(const MonsterInstance& monster) override;
  TargetDir get_target_direction() override { return TargetDir::LEFT; }
  SynergyIndices get_synergy_team_indices(const MonsterInstance& me, RunAccess& run_data, const std::string& my_zone,
                                          int my_slot_index) override;
  void on_battle_initialized(BattleAccess& sim, BattleUnit& unit) override;
  void on_ongoing_cleanup(OngoingUnit& me, const OngoingUnits& all_units) override;
  void on_ongoing_update(OngoingUnit& me, const OngoingUnits& all_units) override;

 protected:
  // Whether `ally` is one of the allies this form reaches.
  virtual bool reaches(const OngoingUnit& me, const OngoingUnit& ally) const;
  virtual std::string text(const MonsterInstance& monster, double amount) const;

 private:
  harune::RememberedBattle _battle;
};

}  // namespace kelvari
