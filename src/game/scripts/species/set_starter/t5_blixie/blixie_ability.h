#pragma once
// blixie: a spark sprite that throws a copy of its own burn to the fire ally
// on its left, a moment after each cast, scaled by its level at landing.

#include <string>
#include <string_view>

#include "game/scripts/abilities/ability_families.h"

namespace kelvari {

class BlixieAbility : public Ability {
 public:
  static constexpr std::string_view TRIGGER_TYPE_ID = "fire";
  static constexpr double GRANT_DELAY = 0.1;
  static constexpr double VISUAL_DELAY = 0.3;

  PerLevel mult_per_level{1.0, 2.0, 3.0, 30};
  TargetDir direction = TargetDir::LEFT;
  std::string buff_projectile_scene = "game/monsters/species_data/set_starter/t5_blixie/blixie_buff_projectile";
  std::string buff_hit_scene = "game/monsters/species_data/set_starter/t5_blixie/blixie_buff_impact";

  std::string get_description(const MonsterInstance& monster) override;
  TargetDir get_target_direction() override { return direction; }
  SynergyIndices get_synergy_team_indices(const MonsterInstance& me, RunData& run_data, const std::string& my_zone,
                                          int my_slot_index) override;
  void on_cast(BattleSimulation& sim, BattleUnit& unit) override;

 protected:
  // {multiplier}: "" for a factor of 1, else the factor and "x ".
  virtual std::string multiplier_text(double factor) const;
};

}  // namespace kelvari
