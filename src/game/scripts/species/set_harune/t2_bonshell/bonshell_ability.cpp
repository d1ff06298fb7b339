// Bonshell: each cast hardens its shell and sharpens its bite for the rest of
// the battle.

#include "game/scripts/abilities/ability_families.h"

namespace kelvari {
namespace {

class BonshellAbility : public CastTempMultiBuffAbility {
 public:
  BonshellAbility() {
    buff_stat1 = Stat::DAMAGE;
    buff_amount1_per_level = {70, 140, 210, 420};
    buff_stat2 = Stat::SHIELD;
    buff_amount2_per_level = {70, 140, 210, 420};
  }
};

}  // namespace

KELVARI_REGISTER_ABILITY(BonshellAbility, "bonshell_ability");

}  // namespace kelvari
