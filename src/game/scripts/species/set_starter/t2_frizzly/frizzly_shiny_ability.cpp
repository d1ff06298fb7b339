// Shiny frizzly: opens every battle with a cast and keeps the static it built up.

#include "game/scripts/abilities/ability_families.h"

namespace kelvari {
namespace {

class FrizzlyShinyAbility : public ImmediateCastAndBuffAbility {
 public:
  FrizzlyShinyAbility() {
    buff_stat = Stat::SHOCK;
    buff_per_level = {1, 2, 3, 4};
  }
};

}  // namespace

KELVARI_REGISTER_ABILITY(FrizzlyShinyAbility, "frizzly_shiny_ability");

}  // namespace kelvari
