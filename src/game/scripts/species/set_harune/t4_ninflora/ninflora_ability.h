#pragma once
// Ninflora: each won battle makes it and the grass creatures of its team
// faster for good.

#include "game/scripts/abilities/ability_families.h"

namespace kelvari {

class NinfloraAbility : public Ability {
 public:
  static constexpr const char* TYPE_ID = "grass";
  PerLevel buff_per_level{0.1, 0.2, 0.3, 2.4};

  std::string get_description(const MonsterInstance& monster) override;
  SynergyIndices get_synergy_team_indices(const MonsterInstance& me, RunAccess& run_data, const std::string& my_zone,
                                          int my_slot_index) override;
  void on_victory(MonsterInstance& me, RunAccess& run_data) override;
};

}  // namespace kelvari
