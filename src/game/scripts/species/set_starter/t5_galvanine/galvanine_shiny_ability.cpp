// Shiny galvanine: it winds up a tenth faster still.

#include "game/scripts/abilities/ability_families.h"

namespace kelvari {
namespace {

class GalvanineShinyAbility : public CastTempMultiBuffAbility {
 public:
  GalvanineShinyAbility() {
    buff_stat1 = Stat::COOLDOWN_SPEED;
    buff_amount1_per_level = {0.6, 0.6, 0.6, 0.6};
    buff_stat2 = Stat::SHOCK;
    buff_amount2_per_level = {2.0, 4.0, 6.0, 48.0};
  }
};

}  // namespace

KELVARI_REGISTER_ABILITY(GalvanineShinyAbility, "galvanine_shiny_ability");

}  // namespace kelvari
