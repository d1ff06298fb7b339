#pragma once
// blixie: a spark sprite that throws a copy of its own burn to the fire ally
// on its left, a moment after each cast, scaled by its level at landing.

#include <string>
#include <string_view>
#include <vector>

#include "game/database/effect_scene_source.h"
#include "game/scripts/abilities/ability_families.h"

namespace kelvari {

class BlixieAbility : public Ability, public EffectSceneSource {
 public:
  static constexpr std::string_view TRIGGER_TYPE_ID = "fire";
  static constexpr double GRANT_DELAY = 0.1;
  static constexpr double VISUAL_DELAY = 0.3;

  PerLevel mult_per_level{1.0, 2.0, 3.0, 30};
  TargetDir direction = TargetDir::LEFT;
  std::string buff_projectile_scene = "scenes/effects/blixie_buff_projectile.json";
  std::string buff_hit_scene = "scenes/effects/blixie_buff_impact.json";

  std::vector<NamedEffectScene> effect_scenes() const override {
    return {{buff_projectile_scene, EffectSceneKind::PROJECTILE, "buff_projectile_scene"},
            {buff_hit_scene, EffectSceneKind::HIT, "buff_hit_scene"}};
  }

  std::string get_description(const MonsterInstance& monster) override;
  TargetDir get_target_direction() override { return direction; }
  SynergyIndices get_synergy_team_indices(const MonsterInstance& me, RunAccess& run_data, const std::string& my_zone,
                                          int my_slot_index) override;
  void on_cast(BattleAccess& sim, BattleUnit& unit) override;

 protected:
  // {multiplier}: "" for a factor of 1, else the factor and "x ".
  virtual std::string multiplier_text(double factor) const;
};

}  // namespace kelvari
