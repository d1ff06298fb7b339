// Boomagon: a drummer that speeds up whoever stands to its left, whatever its type.

#include "game/scripts/abilities/ability_families.h"

namespace kelvari {
namespace {

class BoomagonAbility : public TypedAllyBuffAbilityBase {
 public:
  BoomagonAbility() {
    direction = TargetDir::LEFT;
    required_type_id = "";
    buff_stat = Stat::COOLDOWN_SPEED;
    buff_amount_by_level = {0.03, 0.06, 0.09, 0.18};
  }
};

}  // namespace

KELVARI_REGISTER_ABILITY(BoomagonAbility, "boomagon_ability");

}  // namespace kelvari
