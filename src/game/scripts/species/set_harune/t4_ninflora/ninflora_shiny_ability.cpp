// Shiny ninflora: the plain numbers times 1.2.

#include "game/scripts/species/set_harune/t4_ninflora/ninflora_ability.h"

namespace kelvari {
namespace {

class NinfloraShinyAbility : public NinfloraAbility {
 public:
  NinfloraShinyAbility() { buff_per_level = {0.12, 0.24, 0.36, 2.88}; }
};

}  // namespace

KELVARI_REGISTER_ABILITY(NinfloraShinyAbility, "ninflora_shiny_ability");

}  // namespace kelvari
