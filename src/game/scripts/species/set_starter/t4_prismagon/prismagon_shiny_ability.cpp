// Shiny prismagon: a brighter prism, a fifth more damage per type.

#include "game/scripts/species/set_starter/t4_prismagon/prismagon_ability.h"

namespace kelvari {
namespace {

class PrismagonShinyAbility : public PrismagonAbility {
 public:
  PrismagonShinyAbility() { damage_per_level = {12, 24, 36, 288}; }
};

}  // namespace

KELVARI_REGISTER_ABILITY(PrismagonShinyAbility, "prismagon_shiny_ability");

}  // namespace kelvari
