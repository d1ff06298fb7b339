#pragma once
// Bunchop: a team bunchop raises the run's maximum HP, and each won battle
// raises what it adds. The bonus is the creature's ("bunchop_bonus_hp"); what
// it adds counts the times the last ongoing pass ran it, so a knocked-out or
// silenced bunchop adds nothing and ongoing repeats multiply it.

#include "game/scripts/abilities/ability_families.h"

namespace kelvari {

class BunchopAbility : public Ability {
 public:
  static constexpr const char* BONUS_KEY = "bunchop_bonus_hp";
  double base_hp = 50;
  PerLevel hp_gain_per_level{50, 100, 150, 300};

  std::string get_description(const MonsterInstance& monster) override;
  MergeRules get_merge_blackboard_rules() override { return {{BONUS_KEY, MergeRule::KEEP_HIGHEST}}; }
  void on_victory(MonsterInstance& me, RunAccess& run_data) override;
  void on_ongoing_cleanup(OngoingUnit& me, const OngoingUnits& all_units) override;
  void on_ongoing_update(OngoingUnit& me, const OngoingUnits& all_units) override;
  int on_get_player_hp_modifier(MonsterInstance& me) override;

  int applied_triggers() const { return _applied_triggers; }

 private:
  int _applied_triggers = 1;
};

}  // namespace kelvari
