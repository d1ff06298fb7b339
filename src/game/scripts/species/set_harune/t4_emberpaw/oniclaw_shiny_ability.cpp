// Shiny oniclaw: the plain numbers times 1.2.

#include "game/scripts/species/set_harune/t4_emberpaw/oniclaw_ability.h"

namespace kelvari {
namespace {

class OniclawShinyAbility : public OniclawAbility {
 public:
  OniclawShinyAbility() { mult_per_level = {0.6, 1.2, 1.8, 14.4}; }
};

}  // namespace

KELVARI_REGISTER_ABILITY(OniclawShinyAbility, "oniclaw_shiny_ability");

}  // namespace kelvari
