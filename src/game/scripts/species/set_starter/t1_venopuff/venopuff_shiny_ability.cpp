// Shiny venopuff: its poison grows at every battle start.

#include "game/scripts/abilities/ability_families.h"

namespace kelvari {
namespace {

class VenopuffShinyAbility : public BattleStartSelfBuffAbility {
 public:
  VenopuffShinyAbility() {
    buff_stat = Stat::POISON;
    buff_per_level = {1, 2, 3, 4};
  }
};

}  // namespace

KELVARI_REGISTER_ABILITY(VenopuffShinyAbility, "venopuff_shiny_ability");

}  // namespace kelvari
