// Shiny lumijel: the plain numbers times 1.2.

#include "game/scripts/species/set_harune/t3_lumijel/lumijel_ability.h"

namespace kelvari {
namespace {

class LumijelShinyAbility : public LumijelAbility {
 public:
  LumijelShinyAbility() { buff_per_level = {18, 36, 54, 216}; }
};

}  // namespace

KELVARI_REGISTER_ABILITY(LumijelShinyAbility, "lumijel_shiny_ability");

}  // namespace kelvari
