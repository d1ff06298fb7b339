// Shiny faebloom: a fifth more damage for each mythical item.

#include "game/model/monster_instance.h"
#include "game/scripts/species/set_common/t6_faebloom/faebloom_ability.h"

namespace kelvari {
namespace {

class FaebloomShinyAbility : public FaebloomAbility {
 public:
  FaebloomShinyAbility() { damage_per_level = {0.12, 0.24, 0.36, 3.6}; }
};

}  // namespace

KELVARI_REGISTER_ABILITY(FaebloomShinyAbility, "faebloom_shiny_ability");

}  // namespace kelvari
