// Shiny tengusto: the plain numbers times 1.2.

#include "game/scripts/species/set_harune/t4_tengusto/tengusto_ability.h"

namespace kelvari {
namespace {

class TengustoShinyAbility : public TengustoAbility {
 public:
  TengustoShinyAbility() { damage_per_level = {72, 144, 216, 864}; }
};

}  // namespace

KELVARI_REGISTER_ABILITY(TengustoShinyAbility, "tengusto_shiny_ability");

}  // namespace kelvari
