#pragma once
// faebloom: draws mythical items into the shop, and every mythical item the
// run has used lends its neighbours more damage.

#include <string>
#include <string_view>

#include "game/scripts/abilities/ability_families.h"

namespace kelvari {

class FaebloomAbility : public Ability {
 public:
  static constexpr int MYTHICAL_TIER = 6;
  static constexpr double MYTHICAL_ITEM_CHANCE = 0.1;
  static constexpr std::string_view MYTHICAL_COUNT_KEY = "faebloom_mythical_used";
  PerLevel damage_per_level{0.1, 0.2, 0.3, 3.0};

  std::string get_description(const MonsterInstance& monster) override;
  TargetDir get_target_direction() override { return TargetDir::ALL_ADJACENT; }
  double on_get_shop_mythical_item_chance() override { return MYTHICAL_ITEM_CHANCE; }
  MergeRules get_merge_blackboard_rules() override;
  void on_ongoing_update(OngoingUnit& me, const OngoingUnits& all_units) override;
};

}  // namespace kelvari
