// Shiny shikitsune: the plain numbers times 1.2.

#include "game/scripts/species/set_harune/t3_shikitsune/shikitsune_ability.h"

namespace kelvari {
namespace {

class ShikitsuneShinyAbility : public ShikitsuneAbility {
 public:
  ShikitsuneShinyAbility() { cooldown_speed_per_level = {0.18, 0.36, 0.54, 2.16}; }
};

}  // namespace

KELVARI_REGISTER_ABILITY(ShikitsuneShinyAbility, "shikitsune_shiny_ability");

}  // namespace kelvari
