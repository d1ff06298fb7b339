// Shiny brimtoad: a richer soak at every battle start.

#include "game/scripts/abilities/ability_families.h"

namespace kelvari {
namespace {

class BrimtoadShinyAbility : public BattleStartSelfMultiBuffAbility {
 public:
  BrimtoadShinyAbility() {
    buff_stat1 = Stat::BURN;
    buff_amount1_per_level = {5, 10, 14, 58};
    buff_stat2 = Stat::POISON;
    buff_amount2_per_level = {5, 10, 14, 58};
  }
};

}  // namespace

KELVARI_REGISTER_ABILITY(BrimtoadShinyAbility, "brimtoad_shiny_ability");

}  // namespace kelvari
