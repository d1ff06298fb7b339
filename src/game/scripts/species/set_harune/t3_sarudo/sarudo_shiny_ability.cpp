// Shiny sarudo: relays to every other team creature, not only its neighbours.

#include "game/scripts/species/set_harune/t3_sarudo/sarudo_ability.h"

namespace kelvari {
namespace {

class SarudoShinyAbility : public SarudoAbility {
 public:
  SarudoShinyAbility() {
    relay_direction = TargetDir::ALL_ALLIES;
    description_key = "monster.ability.sarudo_shiny";
  }
};

}  // namespace

KELVARI_REGISTER_ABILITY(SarudoShinyAbility, "sarudo_shiny_ability");

}  // namespace kelvari
