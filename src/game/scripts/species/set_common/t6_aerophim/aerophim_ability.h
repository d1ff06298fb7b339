#pragma once
// aerophim: each cast lifts the allies beside it back up, fallen or not, gives
// them more casts and reshapes each into another species of its tier. The
// new shape is theirs for good.

#include <array>
#include <string>
#include <string_view>

#include "game/scripts/abilities/ability_families.h"

namespace kelvari {

class AerophimAbility : public Ability {
 public:
  // A devourer reshaped mid-battle would eat a neighbour at the next shop.
  static constexpr std::array<std::string_view, 1> EXCLUDED_SPECIES_IDS = {"riglet"};
  PerLevel multicast_per_level{1, 2, 3, 60};

  std::string get_description(const MonsterInstance& monster) override;
  TargetDir get_target_direction() override { return TargetDir::ALL_ADJACENT; }
  SynergyIndices get_synergy_team_indices(const MonsterInstance& me, RunAccess& run_data, const std::string& my_zone,
                                          int my_slot_index) override;
  void on_cast(BattleAccess& sim, BattleUnit& unit) override;
};

}  // namespace kelvari
