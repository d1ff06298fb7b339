// Shiny emperooze: the plain growth, a fifth larger.

#include "game/scripts/abilities/ability_families.h"

namespace kelvari {
namespace {

class EmperoozeShinyAbility : public BattleStartSelfMultiBuffAbility {
 public:
  EmperoozeShinyAbility() {
    buff_stat1 = Stat::DAMAGE;
    buff_amount1_per_level = {72, 72, 72, 144};
    buff_stat2 = Stat::HEAL;
    buff_amount2_per_level = {72, 72, 72, 144};
  }
};

}  // namespace

KELVARI_REGISTER_ABILITY(EmperoozeShinyAbility, "emperooze_shiny_ability");

}  // namespace kelvari
