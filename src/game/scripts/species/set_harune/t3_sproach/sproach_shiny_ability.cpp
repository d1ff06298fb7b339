// Shiny sproach: the plain numbers times 1.2.

#include "game/scripts/species/set_harune/t3_sproach/sproach_ability.h"

namespace kelvari {
namespace {

class SproachShinyAbility : public SproachAbility {
 public:
  SproachShinyAbility() { damage_per_life = {36, 72, 108, 432}; }
};

}  // namespace

KELVARI_REGISTER_ABILITY(SproachShinyAbility, "sproach_shiny_ability");

}  // namespace kelvari
