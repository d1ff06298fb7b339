#pragma once
// missing_no: at battle start it turns, for that battle only, into a random
// species one tier above the best the shop offers at the run's rank. The run
// turns it back when the committed result is applied.

#include <array>
#include <string>
#include <string_view>

#include "game/model/ability.h"

namespace kelvari {

class MissingNoAbility : public Ability {
 public:
  static constexpr int MAX_TIER = 6;
  // A devourer or a shelf-eater would keep effects that outlast the battle.
  static constexpr std::array<std::string_view, 2> EXCLUDED_TARGET_IDS = {"riglet", "cosmivore"};

  std::string get_description(const MonsterInstance& monster) override;
  void on_battle_start(BattleAccess& sim, BattleUnit& unit) override;

  // The tier missing_no becomes at a shop rank.
  static int target_tier(int shop_rank);

 protected:
  void transform(BattleAccess& sim, BattleUnit& unit);
};

}  // namespace kelvari
