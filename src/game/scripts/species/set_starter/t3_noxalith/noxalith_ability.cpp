// noxalith: each cast feeds the toxic ally above it for the rest of the run.

#include "game/scripts/abilities/ability_families.h"

namespace kelvari {
namespace {

class NoxalithAbility : public TypedAllyBuffAbilityBase {
 public:
  NoxalithAbility() {
    direction = TargetDir::ABOVE;
    required_type_id = "toxic";
    buff_stat = Stat::POISON;
    buff_amount_by_level = {3, 6, 9, 36};
  }
};

}  // namespace

KELVARI_REGISTER_ABILITY(NoxalithAbility, "noxalith_ability");

}  // namespace kelvari
