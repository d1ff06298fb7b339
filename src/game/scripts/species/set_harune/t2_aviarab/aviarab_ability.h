#pragma once
// Aviarab: buying it arms a charge on itself, and the next flying creature
// bought takes the armed cast count for good. Its badge shows what is armed.

#include <string>
#include <string_view>

#include "game/scripts/abilities/ability_families.h"

namespace kelvari {

class AviarabAbility : public Ability {
 public:
  static constexpr std::string_view GATE_TYPE_ID = "flying";
  static constexpr std::string_view STAT_KEY = "cast_ct";
  static constexpr std::string_view COUNTER_ICON = "art/ui/counters/wing_counter_icon.png";
  PerLevel cast_ct_per_level{1, 2, 3, 6};

  std::string get_description(const MonsterInstance& monster) override;
  std::string get_counter_icon() override { return std::string(COUNTER_ICON); }
  int get_counter_value(const MonsterInstance& monster, RunAccess* run_data) override;
  void on_bought(MonsterInstance& me, RunAccess& run_data) override;
};

}  // namespace kelvari
