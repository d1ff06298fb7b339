#pragma once
// Ginsage: at battle start its grass neighbours (every ally under global
// targeting) get faster for good.

#include "game/scripts/abilities/ability_families.h"

namespace kelvari {

class GinsageAbility : public BattleStartAdjacentPermBuffAbility {
 public:
  GinsageAbility() {
    target_type_id = "grass";
    buff_stat = Stat::COOLDOWN_SPEED;
    buff_per_level = {0.07, 0.14, 0.21, 1.68};
  }
  int get_priority() override { return 10; }
};

}  // namespace kelvari
