// Vipair: poisons harder for good with every trinket its side gains, as
// dollhime hits harder.

#include "game/scripts/species/set_harune/t3_dollhime/dollhime_ability.h"

namespace kelvari {
namespace {

class VipairAbility : public TrinketGainSelfBuffAbility {
 public:
  VipairAbility() {
    buff_per_level = {4, 8, 12, 48};
    buff_stat = Stat::POISON;
  }
};

}  // namespace

KELVARI_REGISTER_ABILITY(VipairAbility, "vipair_ability");

}  // namespace kelvari
