// Shiny dewlotl: the plain gain times 1.2.

#include "game/scripts/species/set_harune/t1_frillet/dewlotl_ability.h"

namespace kelvari {
namespace {

class DewlotlShinyAbility : public DewlotlAbility {
 public:
  DewlotlShinyAbility() { buff_amount = 48; }
};

}  // namespace

KELVARI_REGISTER_ABILITY(DewlotlShinyAbility, "dewlotl_shiny_ability");

}  // namespace kelvari
