// Shiny aster: the same blessing, and it keeps a share for itself.

#include "game/scripts/abilities/ability_families.h"

namespace kelvari {
namespace {

class AsterShinyAbility : public BattleStartAdjacentSelfPermBuffAbility {
 public:
  AsterShinyAbility() {
    target_type_id = "water";
    buff_stat = Stat::HEAL;
    buff_per_level = {35, 70, 105, 315};
  }
};

}  // namespace

KELVARI_REGISTER_ABILITY(AsterShinyAbility, "aster_shiny_ability");

}  // namespace kelvari
