#pragma once
// zephyrex: each cast lends a tailwind to the flying ally on its right (the
// shiny form every adjacent flying ally), one more cast per sequence for the
// rest of the run, even to an ally already knocked out. Its own cast count is
// locked: no gain of any source raises it, so two zephyrexes gain nothing
// from each other.

#include <string>

#include "game/scripts/abilities/ability_families.h"

namespace kelvari {

class ZephyrexAbility : public Ability {
 public:
  static constexpr const char* SPECIES_ID = "zephyrex";
  TargetDir direction = TargetDir::RIGHT;
  std::string required_type_id = "flying";
  StatKey buff_stat = Stat::CAST_CT;
  PerLevel buff_amount_by_level{1.0, 2.0, 3.0, 12.0};

  std::string get_description(const MonsterInstance& monster) override;
  TargetDir get_target_direction() override { return direction; }
  SynergyIndices get_synergy_team_indices(const MonsterInstance& me, RunAccess& run_data, const std::string& my_zone,
                                          int my_slot_index) override;
  void on_cast(BattleAccess& sim, BattleUnit& unit) override;
  bool locks_cast_count() override { return true; }

  // The line that says zephyrex cannot gain casts itself.
  static std::string restriction_line(const MonsterInstance& monster);
  // Other flying creatures, the ones zephyrex can lend casts to.
  static bool is_partner(const MonsterInstance& monster, std::string_view type_id);
};

class ZephyrexShinyAbility : public Ability {
 public:
  std::string required_type_id = "flying";
  PerLevel buff_per_level{1.0, 2.0, 3.0, 12.0};
  StatKey buff_stat = Stat::CAST_CT;

  std::string get_description(const MonsterInstance& monster) override;
  TargetDir get_target_direction() override { return TargetDir::ALL_ADJACENT; }
  SynergyIndices get_synergy_team_indices(const MonsterInstance& me, RunAccess& run_data, const std::string& my_zone,
                                          int my_slot_index) override;
  void on_cast(BattleAccess& sim, BattleUnit& unit) override;
  bool locks_cast_count() override { return true; }
};

}  // namespace kelvari
