// Shiny bonshell: the same shell, a fifth thicker.

#include "game/scripts/abilities/ability_families.h"

namespace kelvari {
namespace {

class BonshellShinyAbility : public CastTempMultiBuffAbility {
 public:
  BonshellShinyAbility() {
    buff_stat1 = Stat::DAMAGE;
    buff_amount1_per_level = {84, 168, 252, 504};
    buff_stat2 = Stat::SHIELD;
    buff_amount2_per_level = {84, 168, 252, 504};
  }
};

}  // namespace

KELVARI_REGISTER_ABILITY(BonshellShinyAbility, "bonshell_shiny_ability");

}  // namespace kelvari
