#pragma once
// berroon: every battle it fights ripens berries. They wait on the run's
// blackboard until the next round starts, then become berry charges that the
// shop spends by rolling a berry into an item slot. The shiny form also grows
// stronger with every item the player uses.

#include <string>
#include <string_view>

#include "game/run/run_keys.h"
#include "game/scripts/abilities/ability_families.h"

namespace kelvari {

class BerroonAbility : public Ability {
 public:
  static constexpr PerLevel BERRY_COUNT_PER_LEVEL{1, 2, 3, 6};
  // Berries earned in battle, not yet handed to the shop.
  static constexpr std::string_view PENDING_KEY = run_keys::BERROON_PENDING_BERRIES;
  // The charges the shop spends (the shop's own key).
  static constexpr std::string_view CHARGES_KEY = run_keys::BERROON_BERRY_CHARGES;
  static constexpr std::string_view COUNTER_ICON = "art/ui/counters/berry_counter_icon.png";

  std::string get_description(const MonsterInstance& monster) override;
  bool always_shows_start_cast() override { return true; }
  std::string get_counter_icon() override { return std::string(COUNTER_ICON); }
  int get_counter_value(const MonsterInstance& monster, RunAccess* run_data) override;
  void on_round_start(MonsterInstance& me, RunAccess& run_data) override;
  void on_battle_start(BattleAccess& sim, BattleUnit& unit) override;
};

}  // namespace kelvari
