// Shiny noxnimbus: the same cloud, but it also breathes its own poison.

#include "game/scripts/abilities/ability_families.h"

namespace kelvari {
namespace {

class NoxnimbusShinyAbility : public CastAdjacentSelfTempBuffAbility {
 public:
  NoxnimbusShinyAbility() {
    required_type_id = "toxic";
    buff_stat = Stat::POISON;
    buff_per_level = {3, 6, 9, 18};
  }
};

}  // namespace

KELVARI_REGISTER_ABILITY(NoxnimbusShinyAbility, "noxnimbus_shiny_ability");

}  // namespace kelvari
