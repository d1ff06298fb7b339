// Shiny zephyrex: its tailwind reaches every adjacent flying ally.

#include "game/scripts/species/set_starter/t4_zephyrex/zephyrex_ability.h"

namespace kelvari {

KELVARI_REGISTER_ABILITY(ZephyrexShinyAbility, "zephyrex_shiny_ability");

}  // namespace kelvari
