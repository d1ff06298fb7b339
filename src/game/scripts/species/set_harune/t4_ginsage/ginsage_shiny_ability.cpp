// Shiny ginsage: the plain numbers times 1.2.

#include "game/scripts/species/set_harune/t4_ginsage/ginsage_ability.h"

namespace kelvari {
namespace {

class GinsageShinyAbility : public GinsageAbility {
 public:
  GinsageShinyAbility() { buff_per_level = {0.084, 0.168, 0.252, 2.016}; }
};

}  // namespace

KELVARI_REGISTER_ABILITY(GinsageShinyAbility, "ginsage_shiny_ability");

}  // namespace kelvari
