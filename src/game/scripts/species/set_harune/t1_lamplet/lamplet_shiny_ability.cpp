// Shiny lamplet: a little more burn at every battle start, for good.

#include "game/scripts/abilities/ability_families.h"

namespace kelvari {
namespace {

class LampletShinyAbility : public BattleStartSelfBuffAbility {
 public:
  LampletShinyAbility() {
    buff_stat = Stat::BURN;
    buff_per_level = {1, 1, 1, 1};
  }
};

}  // namespace

KELVARI_REGISTER_ABILITY(LampletShinyAbility, "lamplet_shiny_ability");

}  // namespace kelvari
