#pragma once
// Dollhime: grows for good with every trinket its side gains, in the shop and
// in battle, where it keeps counting while it is down.

#include "game/scripts/abilities/ability_families.h"

namespace kelvari {

class TrinketGainSelfBuffAbility : public Ability {
 public:
  PerLevel buff_per_level{50, 100, 150, 600};
  StatKey buff_stat = Stat::DAMAGE;

  std::string get_description(const MonsterInstance& monster) override;
  void on_trinket_gained(MonsterInstance& me, RunAccess& run_data, const std::string& trinket_id) override;
  void on_battle_trinket_gained(BattleAccess& sim, BattleUnit& unit) override;
};

class DollhimeAbility : public TrinketGainSelfBuffAbility {};

}  // namespace kelvari
