// Shiny bumblebolt: every cast charges it with more shock for the battle; level 4 stays at the level-3 amount.

#include "game/scripts/abilities/ability_families.h"

namespace kelvari {
namespace {

class BumbleboltShinyAbility : public CastTempBuffAbility {
 public:
  BumbleboltShinyAbility() {
    buff_stat = Stat::SHOCK;
    buff_per_level = {1, 2, 3, 3};
  }
};

}  // namespace

KELVARI_REGISTER_ABILITY(BumbleboltShinyAbility, "bumblebolt_shiny_ability");

}  // namespace kelvari
