// Shiny lignite: denser coal, a fifth more damage per burn stack.

#include "game/scripts/species/set_starter/t3_lignite/lignite_ability.h"

namespace kelvari {
namespace {

class LigniteShinyAbility : public LigniteAbility {
 public:
  LigniteShinyAbility() { MULT_PER_LEVEL = {29, 58, 87, 174}; }
};

}  // namespace

KELVARI_REGISTER_ABILITY(LigniteShinyAbility, "lignite_shiny_ability");

}  // namespace kelvari
