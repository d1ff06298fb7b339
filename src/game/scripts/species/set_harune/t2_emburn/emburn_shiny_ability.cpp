// Shiny emburn: its embers catch a fifth hotter from each knockout.

#include "game/scripts/species/set_harune/t2_emburn/emburn_ability.h"

namespace kelvari {
namespace {

class EmburnShinyAbility : public EmburnAbility {
 public:
  EmburnShinyAbility() { burn_buff_per_level = {4, 7, 11, 22}; }
};

}  // namespace

KELVARI_REGISTER_ABILITY(EmburnShinyAbility, "emburn_shiny_ability");

}  // namespace kelvari
