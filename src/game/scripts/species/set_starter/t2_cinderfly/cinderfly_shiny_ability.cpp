// Shiny cinderfly: every other bug bought fans its flame, so it casts faster.

#include "game/scripts/abilities/ability_families.h"

namespace kelvari {
namespace {

class CinderflyShinyAbility : public TypedBuySelfBuffAbility {
 public:
  CinderflyShinyAbility() {
    trigger_type_id = "bug";
    buff_stat = Stat::COOLDOWN_SPEED;
    buff_amount_by_level = {0.12, 0.24, 0.36, 0.72};
  }
};

}  // namespace

KELVARI_REGISTER_ABILITY(CinderflyShinyAbility, "cinderfly_shiny_ability");

}  // namespace kelvari
