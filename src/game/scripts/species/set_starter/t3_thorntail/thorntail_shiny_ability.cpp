// Shiny thorntail: longer thorns, a little more damage per poison cast.

#include "game/scripts/species/set_starter/t3_thorntail/thorntail_ability.h"

namespace kelvari {
namespace {

class ThorntailShinyAbility : public ThorntailAbility {
 public:
  ThorntailShinyAbility() { damage_buff_per_level = {9, 18, 27, 108}; }
};

}  // namespace

KELVARI_REGISTER_ABILITY(ThorntailShinyAbility, "thorntail_shiny_ability");

}  // namespace kelvari
