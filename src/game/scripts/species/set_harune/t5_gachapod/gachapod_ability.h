#pragma once
// Gachapod: each time its cast sequence is set off it hands its team random
// trinkets, a rarity better each time within a battle (legendary from the
// fifth on). The rarity is never saved: every battle starts at common.

#include "game/scripts/abilities/ability_families.h"

namespace kelvari {

class GachapodAbility : public Ability {
 public:
  static constexpr int MAX_RARITY = 5;
  PerLevel trinket_count_by_level{1, 2, 3, 24};

  int tier() const { return _tier; }

  std::string get_description(const MonsterInstance& monster) override;
  void on_battle_initialized(BattleAccess& sim, BattleUnit& unit) override;
  void on_post_battle(MonsterInstance& me, RunAccess& run_data) override;
  void on_shop_ready(MonsterInstance& me, RunAccess& run_data) override;
  void on_monster_triggered(BattleUnit& me, BattleUnit& source_unit, BattleAccess& sim) override;

 private:
  int _tier = 1;
};

}  // namespace kelvari
