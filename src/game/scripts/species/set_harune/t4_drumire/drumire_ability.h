#pragma once
// Drumire: every cast of a toxic ally speeds that ally up for the battle,
// stacking, also while drumire is down.

#include "game/scripts/abilities/ability_families.h"

namespace kelvari {

class DrumireAbility : public Ability {
 public:
  static constexpr const char* TYPE_ID = "toxic";
  PerLevel buff_per_level{0.05, 0.1, 0.15, 1.2};

  std::string get_description(const MonsterInstance& monster) override;
  SynergyIndices get_synergy_team_indices(const MonsterInstance& me, RunAccess& run_data, const std::string& my_zone,
                                          int my_slot_index) override;
  void on_monster_casted(BattleUnit& me, BattleUnit& source_unit, BattleAccess& sim,
                         const EffectsSummary& effects_summary) override;
};

}  // namespace kelvari
