// Shiny joltail: stores up shock at every battle start.

#include "game/scripts/abilities/ability_families.h"

namespace kelvari {
namespace {

class JoltailShinyAbility : public BattleStartSelfBuffAbility {
 public:
  JoltailShinyAbility() {
    buff_stat = Stat::SHOCK;
    buff_per_level = {1, 2, 3, 4};
  }
};

}  // namespace

KELVARI_REGISTER_ABILITY(JoltailShinyAbility, "joltail_shiny_ability");

}  // namespace kelvari
