// Shiny kickrane: the plain numbers times 1.2.

#include "game/scripts/species/set_harune/t3_kickrane/kickrane_ability.h"

namespace kelvari {
namespace {

class KickraneShinyAbility : public KickraneAbility {
 public:
  KickraneShinyAbility() { damage_buff_per_level = {24, 48, 72, 288}; }
};

}  // namespace

KELVARI_REGISTER_ABILITY(KickraneShinyAbility, "kickrane_shiny_ability");

}  // namespace kelvari
