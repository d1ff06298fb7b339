#pragma once
// gildshell: a hoarding tortoise whose shell gains sell value once a round,
// when the shop opens, as long as it stands on the team. It never gains in
// the round it arrived in; a round it spends on the bench at that moment is
// used up. The shiny form also hits harder the more it is worth.

#include <string>
#include <string_view>

#include "game/model/ability.h"
#include "game/scripts/abilities/ability_families.h"

namespace kelvari {

class GildshellAbility : public Ability {
 public:
  static constexpr std::string_view LAST_ROUND_KEY = "gildshell_last_paid_round";
  static constexpr std::string_view ARRIVED_ROUND_KEY = "gildshell_arrived_round";

  PerLevel value_gain_per_level{20, 40, 60, 240};

  std::string get_description(const MonsterInstance& monster) override;
  void on_shop_ready(MonsterInstance& me, RunAccess& run_data) override;
  void on_monster_bought(MonsterInstance& me, MonsterInstance& bought_monster) override;
  void on_acquired(MonsterInstance& me, RunAccess& run_data) override;
  void on_transformed_into(MonsterInstance& me, RunAccess& run_data) override;
  MergeRules get_merge_blackboard_rules() override;

 protected:
  static void mark_arrival(MonsterInstance& me, int round);
};

}  // namespace kelvari
