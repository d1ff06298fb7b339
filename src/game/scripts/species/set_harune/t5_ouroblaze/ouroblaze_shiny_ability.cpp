// Shiny ouroblaze: the plain factors times 1.2.

#include "game/scripts/species/set_harune/t5_ouroblaze/ouroblaze_ability.h"

namespace kelvari {
namespace {

class OuroblazeShinyAbility : public OuroblazeAbility {
 public:
  OuroblazeShinyAbility() { percent_per_level = {0.6, 1.2, 1.8, 18.0}; }
};

}  // namespace

KELVARI_REGISTER_ABILITY(OuroblazeShinyAbility, "ouroblaze_shiny_ability");

}  // namespace kelvari
