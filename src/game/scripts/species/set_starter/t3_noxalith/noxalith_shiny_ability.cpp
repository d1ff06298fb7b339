// Shiny noxalith: feeds every adjacent toxic ally instead of only the one above.

#include "game/scripts/abilities/ability_families.h"

namespace kelvari {
namespace {

class NoxalithShinyAbility : public CastAdjacentPermBuffAbility {
 public:
  NoxalithShinyAbility() {
    required_type_id = "toxic";
    buff_stat = Stat::POISON;
    buff_per_level = {3, 6, 9, 36};
  }
};

}  // namespace

KELVARI_REGISTER_ABILITY(NoxalithShinyAbility, "noxalith_shiny_ability");

}  // namespace kelvari
