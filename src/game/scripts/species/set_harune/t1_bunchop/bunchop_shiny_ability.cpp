// Shiny bunchop: the plain numbers times 1.2.

#include "game/scripts/species/set_harune/t1_bunchop/bunchop_ability.h"

namespace kelvari {
namespace {

class BunchopShinyAbility : public BunchopAbility {
 public:
  BunchopShinyAbility() {
    base_hp = 60;
    hp_gain_per_level = {60, 120, 180, 360};
  }
};

}  // namespace

KELVARI_REGISTER_ABILITY(BunchopShinyAbility, "bunchop_shiny_ability");

}  // namespace kelvari
