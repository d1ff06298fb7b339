#pragma once
// Steamscuttle: each cast charges its fire and water neighbours (every such
// ally under global targeting) once each; no charge ever reaches it.

#include <array>

#include "game/scripts/abilities/ability_families.h"

namespace kelvari {

class SteamscuttleAbility : public Ability {
 public:
  static constexpr std::array<const char*, 2> TARGET_TYPE_IDS = {"fire", "water"};
  PerLevel progress_per_level{1, 2, 3, 12};

  // The level's seconds as the shortest number text ("1", "1.2") in the
  // charge keyword's colour.
  static std::string time_text(double seconds);
  static bool is_target(const OngoingUnit& unit);

  std::string get_description(const MonsterInstance& monster) override;
  TargetDir get_target_direction() override { return TargetDir::ALL_ADJACENT; }
  bool can_receive_charge() override { return false; }
  SynergyIndices get_synergy_team_indices(const MonsterInstance& me, RunAccess& run_data, const std::string& my_zone,
                                          int my_slot_index) override;
  void on_cast(BattleAccess& sim, BattleUnit& unit) override;
};

}  // namespace kelvari
