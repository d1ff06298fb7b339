// Shiny magmite: hardens its shield and its burn at every battle start.

#include "game/scripts/abilities/ability_families.h"

namespace kelvari {
namespace {

class MagmiteShinyAbility : public BattleStartSelfMultiBuffAbility {
 public:
  MagmiteShinyAbility() {
    buff_stat1 = Stat::SHIELD;
    buff_amount1_per_level = {10, 20, 30, 60};
    buff_stat2 = Stat::BURN;
    buff_amount2_per_level = {1, 2, 3, 6};
  }
};

}  // namespace

KELVARI_REGISTER_ABILITY(MagmiteShinyAbility, "magmite_shiny_ability");

}  // namespace kelvari
