#pragma once
// Cordycant: buying it arms a charge that the next creature bought, of any
// type, takes: that creature turns toxic and poisons harder for good.

#include <string_view>

#include "game/scripts/abilities/ability_families.h"

namespace kelvari {

class CordycantAbility : public Ability {
 public:
  static constexpr const char* GATE_TYPE_ID = "";
  static constexpr const char* GRANTED_TYPE_ID = "toxic";
  static constexpr const char* STAT_KEY = "poison";
  static constexpr std::string_view COUNTER_ICON = "art/ui/counters/poison_bubble_counter_icon.png";
  PerLevel poison_per_level{8, 16, 24, 96};

  virtual double get_grant_amount(int level) const { return amount_for_level(poison_per_level, level); }

  std::string get_description(const MonsterInstance& monster) override;
  std::string get_counter_icon() override { return std::string(COUNTER_ICON); }
  int get_counter_value(const MonsterInstance& monster, RunAccess* run_data) override;
  void on_bought(MonsterInstance& me, RunAccess& run_data) override;
};

}  // namespace kelvari
