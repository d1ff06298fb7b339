// Shiny coalem: opens the battle with a cast, then hardens into shield for
// the rest of the run.

#include "game/scripts/abilities/ability_families.h"

namespace kelvari {
namespace {

class CoalemShinyAbility : public ImmediateCastAndBuffAbility {
 public:
  CoalemShinyAbility() {
    buff_stat = Stat::SHIELD;
    buff_per_level = {30, 60, 90, 540};
  }
};

}  // namespace

KELVARI_REGISTER_ABILITY(CoalemShinyAbility, "coalem_shiny_ability");

}  // namespace kelvari
