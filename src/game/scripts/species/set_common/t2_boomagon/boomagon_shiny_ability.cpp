// Shiny boomagon: it beats a third harder for the ally to its left.

#include "game/scripts/abilities/ability_families.h"

namespace kelvari {
namespace {

class BoomagonShinyAbility : public TypedAllyBuffAbilityBase {
 public:
  BoomagonShinyAbility() {
    direction = TargetDir::LEFT;
    required_type_id = "";
    buff_stat = Stat::COOLDOWN_SPEED;
    buff_amount_by_level = {0.04, 0.08, 0.12, 0.24};
  }
};

}  // namespace

KELVARI_REGISTER_ABILITY(BoomagonShinyAbility, "boomagon_shiny_ability");

}  // namespace kelvari
