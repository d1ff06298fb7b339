// magmalith: each cast feeds the fire ally above it for the rest of the run.

#include "game/scripts/abilities/ability_families.h"

namespace kelvari {
namespace {

class MagmalithAbility : public TypedAllyBuffAbilityBase {
 public:
  MagmalithAbility() {
    direction = TargetDir::ABOVE;
    required_type_id = "fire";
    buff_stat = Stat::BURN;
    buff_amount_by_level = {2, 4, 6, 24};
  }
};

}  // namespace

KELVARI_REGISTER_ABILITY(MagmalithAbility, "magmalith_ability");

}  // namespace kelvari
