// Shiny scorbble: a little faster at every battle start, for good.

#include "game/scripts/abilities/ability_families.h"

namespace kelvari {
namespace {

class ScorbbleShinyAbility : public BattleStartSelfBuffAbility {
 public:
  ScorbbleShinyAbility() {
    buff_stat = Stat::COOLDOWN_SPEED;
    buff_per_level = {0.1, 0.2, 0.3, 0.6};
  }
};

}  // namespace

KELVARI_REGISTER_ABILITY(ScorbbleShinyAbility, "scorbble_shiny_ability");

}  // namespace kelvari
