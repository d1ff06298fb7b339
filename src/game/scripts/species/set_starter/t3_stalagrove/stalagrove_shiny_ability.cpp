// Shiny stalagrove: its crystals take a fifth more from every shield.

#include "game/scripts/species/set_starter/t3_stalagrove/stalagrove_ability.h"

namespace kelvari {
namespace {

class StalagroveShinyAbility : public StalagroveAbility {
 public:
  StalagroveShinyAbility() { mult_per_level = {0.18, 0.36, 0.54, 2.16}; }
};

}  // namespace

KELVARI_REGISTER_ABILITY(StalagroveShinyAbility, "stalagrove_shiny_ability");

}  // namespace kelvari
