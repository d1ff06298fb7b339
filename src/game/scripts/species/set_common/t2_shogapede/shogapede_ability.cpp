// Shogapede: every bug that joins from the shop makes it cast sooner.

#include "game/scripts/abilities/ability_families.h"

namespace kelvari {
namespace {

class ShogapedeAbility : public TypedBuySelfBuffAbility {
 public:
  ShogapedeAbility() {
    trigger_type_id = "bug";
    buff_stat = Stat::COOLDOWN_SPEED;
    buff_amount_by_level = {0.1, 0.2, 0.3, 0.6};
  }
};

}  // namespace

KELVARI_REGISTER_ABILITY(ShogapedeAbility, "shogapede_ability");

}  // namespace kelvari
