// Shiny cairnage: the plain factors times 1.2, a whole 1.0 at level 1.

#include "game/scripts/species/set_harune/t5_cairnage/cairnage_ability.h"

namespace kelvari {
namespace {

class CairnageShinyAbility : public CairnageAbility {
 public:
  CairnageShinyAbility() { shield_mult_per_level = {1.0, 1.9, 2.9, 23.0}; }
};

}  // namespace

KELVARI_REGISTER_ABILITY(CairnageShinyAbility, "cairnage_shiny_ability");

}  // namespace kelvari
