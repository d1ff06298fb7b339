/*
 * Registers GinsageAbility by name; its numbers and target type are set in the header's
 * constructor.
 */
#include "game/scripts/species/set_harune/t4_ginsage/ginsage_ability.h"

namespace kelvari {

KELVARI_REGISTER_ABILITY(GinsageAbility, "ginsage_ability");

}  // namespace kelvari
