// aster: at battle start it waters its water neighbours with healing for the
// rest of the run.

#include "game/scripts/abilities/ability_families.h"

namespace kelvari {
namespace {

class AsterAbility : public BattleStartAdjacentPermBuffAbility {
 public:
  AsterAbility() {
    target_type_id = "water";
    buff_stat = Stat::HEAL;
    buff_per_level = {35, 70, 105, 315};
  }
};

}  // namespace

KELVARI_REGISTER_ABILITY(AsterAbility, "aster_ability");

}  // namespace kelvari
