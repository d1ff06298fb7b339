#pragma once
// draconarch: an elder dragon whose every cast replays the battle-start
// effects of its living neighbours, each cast coming later than the last.

#include <string>

#include "game/scripts/abilities/ability_families.h"

namespace kelvari {

class DraconarchAbility : public Ability {
 public:
  PerLevel cd_increase_per_level{6.0, 3.0, 2.0, 1.0};  // seconds

  std::string get_description(const MonsterInstance& monster) override;
  TargetDir get_target_direction() override { return TargetDir::ALL_ADJACENT; }
  SynergyIndices get_synergy_team_indices(const MonsterInstance& me, RunAccess& run_data, const std::string& my_zone,
                                          int my_slot_index) override;
  void on_cast(BattleAccess& sim, BattleUnit& unit) override;

  // "6", "2.5", "1.7": whole numbers without a fraction, others with one decimal.
  static std::string seconds_text(double seconds);
};

}  // namespace kelvari
