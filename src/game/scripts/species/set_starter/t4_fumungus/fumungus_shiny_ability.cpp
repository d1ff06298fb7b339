// Shiny fumungus: its spores take a fifth more from the enemy's poison.

#include "game/scripts/species/set_starter/t4_fumungus/fumungus_ability.h"

namespace kelvari {
namespace {

class FumungusShinyAbility : public FumungusAbility {
 public:
  FumungusShinyAbility() { damage_mult_per_level = {1.2, 2.4, 3.6, 14.4}; }
};

}  // namespace

KELVARI_REGISTER_ABILITY(FumungusShinyAbility, "fumungus_shiny_ability");

}  // namespace kelvari
