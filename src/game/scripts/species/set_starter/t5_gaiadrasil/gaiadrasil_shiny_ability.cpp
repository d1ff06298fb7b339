// Shiny gaiadrasil: its roots draw a fifth more.

#include "game/scripts/species/set_starter/t5_gaiadrasil/gaiadrasil_ability.h"

namespace kelvari {
namespace {

class GaiadrasilShinyAbility : public GaiadrasilAbility {
 public:
  GaiadrasilShinyAbility() { mult_per_level = {1.2, 1.2, 1.2, 12}; }
};

}  // namespace

KELVARI_REGISTER_ABILITY(GaiadrasilShinyAbility, "gaiadrasil_shiny_ability");

}  // namespace kelvari
