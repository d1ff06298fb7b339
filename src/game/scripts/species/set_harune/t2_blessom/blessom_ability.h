#pragma once
// Blessom: once a round, when the shop opens, it blesses every creature on
// offer with damage, which the offer keeps when bought. Not in the round it
// joined the run, and never twice in one round (reopening the shop or a
// reload does not bless again); rerolled offers are new and unblessed.

#include "game/scripts/abilities/ability_families.h"

namespace kelvari {

class BlessomAbility : public Ability {
 public:
  static constexpr const char* LAST_ROUND_KEY = "blessom_last_blessed_round";
  static constexpr const char* ARRIVED_ROUND_KEY = "blessom_arrived_round";
  static constexpr const char* BUFF_STAT_KEY = "damage";
  StatKey buff_stat = Stat::DAMAGE;
  PerLevel buff_per_level{50.0, 100.0, 150.0, 300.0};

  std::string get_description(const MonsterInstance& monster) override;
  MergeRules get_merge_blackboard_rules() override {
    return {{LAST_ROUND_KEY, MergeRule::KEEP_HIGHEST}, {ARRIVED_ROUND_KEY, MergeRule::KEEP_IF_UNANIMOUS}};
  }
  void on_monster_bought(MonsterInstance& me, MonsterInstance& bought_monster) override;
  void on_acquired(MonsterInstance& me, RunAccess& run_data) override;
  void on_transformed_into(MonsterInstance& me, RunAccess& run_data) override;
  void on_shop_ready(MonsterInstance& me, RunAccess& run_data) override;

 private:
  static void mark_arrival(MonsterInstance& me, const RunAccess& run_data);
};

}  // namespace kelvari
