// Shiny pebbler: the plain gain times 1.2.

#include "game/scripts/abilities/ability_families.h"

namespace kelvari {
namespace {

class PebblerShinyPassive : public CastTempBuffAbility {
 public:
  PebblerShinyPassive() {
    buff_stat = Stat::SHIELD;
    buff_per_level = {18, 36, 54, 108};
  }
};

}  // namespace

KELVARI_REGISTER_ABILITY(PebblerShinyPassive, "pebbler_shiny_passive");

}  // namespace kelvari
