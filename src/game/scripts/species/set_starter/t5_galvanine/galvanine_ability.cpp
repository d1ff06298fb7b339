// galvanine: every cast winds it up, faster and more charged each time.

#include "game/scripts/abilities/ability_families.h"

namespace kelvari {
namespace {

class GalvanineAbility : public CastTempMultiBuffAbility {
 public:
  GalvanineAbility() {
    buff_stat1 = Stat::COOLDOWN_SPEED;
    buff_amount1_per_level = {0.5, 0.5, 0.5, 0.5};
    buff_stat2 = Stat::SHOCK;
    buff_amount2_per_level = {2.0, 4.0, 6.0, 48.0};
  }
};

}  // namespace

KELVARI_REGISTER_ABILITY(GalvanineAbility, "galvanine_ability");

}  // namespace kelvari
