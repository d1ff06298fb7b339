// Shiny geminiss: a fifth more shield multiplier per cast.

#include "game/scripts/species/set_starter/t5_geminiss/geminiss_ability.h"

namespace kelvari {
namespace {

class GeminissShinyAbility : public BuffStatPercentAbility {
 public:
  GeminissShinyAbility() { percent_per_level = {0.6, 1.2, 1.8, 18.0}; }
};

}  // namespace

KELVARI_REGISTER_ABILITY(GeminissShinyAbility, "geminiss_shiny_ability");

}  // namespace kelvari
