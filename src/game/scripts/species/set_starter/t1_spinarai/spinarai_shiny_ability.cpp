// Shiny spinarai: each cast adds poison for the battle; level 4 stays at the level-3 amount.

#include "game/scripts/abilities/ability_families.h"

namespace kelvari {
namespace {

class SpinaraiShinyAbility : public CastTempBuffAbility {
 public:
  SpinaraiShinyAbility() {
    buff_stat = Stat::POISON;
    buff_per_level = {1, 2, 3, 3};
  }
};

}  // namespace

KELVARI_REGISTER_ABILITY(SpinaraiShinyAbility, "spinarai_shiny_ability");

}  // namespace kelvari
