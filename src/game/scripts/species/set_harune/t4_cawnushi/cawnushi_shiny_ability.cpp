// Shiny cawnushi: the plain numbers times 1.2.

#include "game/scripts/species/set_harune/t4_cawnushi/cawnushi_ability.h"

namespace kelvari {
namespace {

class CawnushiShinyAbility : public CawnushiAbility {
 public:
  CawnushiShinyAbility() { damage_buff_per_level = {72, 144, 216, 1728}; }
};

}  // namespace

KELVARI_REGISTER_ABILITY(CawnushiShinyAbility, "cawnushi_shiny_ability");

}  // namespace kelvari
