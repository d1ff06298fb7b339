// Brimtoad: every battle it starts soaks it in more burn and poison, for good.

#include "game/scripts/abilities/ability_families.h"

namespace kelvari {
namespace {

class BrimtoadAbility : public BattleStartSelfMultiBuffAbility {
 public:
  BrimtoadAbility() {
    buff_stat1 = Stat::BURN;
    buff_amount1_per_level = {4, 8, 12, 48};
    buff_stat2 = Stat::POISON;
    buff_amount2_per_level = {4, 8, 12, 48};
  }
};

}  // namespace

KELVARI_REGISTER_ABILITY(BrimtoadAbility, "brimtoad_ability");

}  // namespace kelvari
