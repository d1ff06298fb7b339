// Pebbler: each cast thickens its shield for the battle. An ability, whatever its script name says.

#include "game/scripts/abilities/ability_families.h"

namespace kelvari {
namespace {

class PebblerPassive : public CastTempBuffAbility {
 public:
  PebblerPassive() {
    buff_stat = Stat::SHIELD;
    buff_per_level = {15, 30, 45, 90};
  }
};

}  // namespace

KELVARI_REGISTER_ABILITY(PebblerPassive, "pebbler_passive");

}  // namespace kelvari
