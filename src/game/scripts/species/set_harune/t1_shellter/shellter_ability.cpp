// Shellter: each cast wears its shell thinner for the rest of the battle (the
// shield never shows below 0). Level 4 wears it no faster than level 3.

#include "game/scripts/abilities/ability_families.h"

namespace kelvari {
namespace {

class ShellterAbility : public CastTempBuffAbility {
 public:
  ShellterAbility() {
    buff_stat = Stat::SHIELD;
    buff_per_level = {-20, -40, -60, -60};
  }
};

}  // namespace

KELVARI_REGISTER_ABILITY(ShellterAbility, "shellter_ability");

}  // namespace kelvari
