// Shiny sunsage: a fifth more speed per fire ally.

#include "game/scripts/species/set_starter/t1_scorchimp/sunsage_ability.h"

namespace kelvari {
namespace {

class SunsageShinyAbility : public SunsageAbility {
 public:
  SunsageShinyAbility() { speed_per_ally = 0.24; }
};

}  // namespace

KELVARI_REGISTER_ABILITY(SunsageShinyAbility, "sunsage_shiny_ability");

}  // namespace kelvari
