// Emperooze: grows damage and heal at every battle start.

#include "game/scripts/abilities/ability_families.h"

namespace kelvari {
namespace {

class EmperoozeAbility : public BattleStartSelfMultiBuffAbility {
 public:
  EmperoozeAbility() {
    buff_stat1 = Stat::DAMAGE;
    buff_amount1_per_level = {60, 60, 60, 120};
    buff_stat2 = Stat::HEAL;
    buff_amount2_per_level = {60, 60, 60, 120};
  }
};

}  // namespace

KELVARI_REGISTER_ABILITY(EmperoozeAbility, "emperooze_ability");

}  // namespace kelvari
