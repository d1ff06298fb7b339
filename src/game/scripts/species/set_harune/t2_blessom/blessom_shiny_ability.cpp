// Shiny blessom: the plain numbers times 1.2.

#include "game/scripts/species/set_harune/t2_blessom/blessom_ability.h"

namespace kelvari {
namespace {

class BlessomShinyAbility : public BlessomAbility {
 public:
  BlessomShinyAbility() { buff_per_level = {60.0, 120.0, 180.0, 360.0}; }
};

}  // namespace

KELVARI_REGISTER_ABILITY(BlessomShinyAbility, "blessom_shiny_ability");

}  // namespace kelvari
