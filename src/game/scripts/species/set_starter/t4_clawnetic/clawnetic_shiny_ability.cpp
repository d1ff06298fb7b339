// Shiny clawnetic: only its coat changes; it charges exactly like the plain one.

#include "game/scripts/species/set_starter/t4_clawnetic/clawnetic_ability.h"

namespace kelvari {
namespace {

class ClawneticShinyAbility : public ClawneticAbility {};

}  // namespace

KELVARI_REGISTER_ABILITY(ClawneticShinyAbility, "clawnetic_shiny_ability");

}  // namespace kelvari
