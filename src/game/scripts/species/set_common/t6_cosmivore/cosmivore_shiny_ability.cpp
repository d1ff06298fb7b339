// Shiny cosmivore: a fifth bigger appetite.

#include "game/model/monster_instance.h"
#include "game/scripts/species/set_common/t6_cosmivore/cosmivore_ability.h"

namespace kelvari {
namespace {

class CosmivoreShinyAbility : public CosmivoreAbility {
 public:
  CosmivoreShinyAbility() { pct_per_level = {0.24, 0.48, 0.72, 7.2}; }
};

}  // namespace

KELVARI_REGISTER_ABILITY(CosmivoreShinyAbility, "cosmivore_shiny_ability");

}  // namespace kelvari
