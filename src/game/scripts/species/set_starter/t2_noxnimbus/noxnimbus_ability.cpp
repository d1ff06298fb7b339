// noxnimbus: each cast thickens the poison of its toxic neighbours for the battle.

#include "game/scripts/abilities/ability_families.h"

namespace kelvari {
namespace {

class NoxnimbusAbility : public CastAdjacentTempBuffAbility {
 public:
  NoxnimbusAbility() {
    required_type_id = "toxic";
    buff_stat = Stat::POISON;
    buff_per_level = {3, 6, 9, 18};
  }
};

}  // namespace

KELVARI_REGISTER_ABILITY(NoxnimbusAbility, "noxnimbus_ability");

}  // namespace kelvari
