// Shiny drumire: the plain numbers times 1.2.

#include "game/scripts/species/set_harune/t4_drumire/drumire_ability.h"

namespace kelvari {
namespace {

class DrumireShinyAbility : public DrumireAbility {
 public:
  DrumireShinyAbility() { buff_per_level = {0.06, 0.12, 0.18, 1.44}; }
};

}  // namespace

KELVARI_REGISTER_ABILITY(DrumireShinyAbility, "drumire_shiny_ability");

}  // namespace kelvari
