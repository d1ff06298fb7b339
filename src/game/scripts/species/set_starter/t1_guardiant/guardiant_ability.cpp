// Guardiant: gains damage whenever another bug joins the team from the shop.

#include "game/scripts/abilities/ability_families.h"

namespace kelvari {
namespace {

class GuardiantAbility : public TypedBuySelfBuffAbility {
 public:
  GuardiantAbility() {
    trigger_type_id = "bug";
    buff_stat = Stat::DAMAGE;
    buff_amount_by_level = {8, 16, 24, 48};
  }
};

}  // namespace

KELVARI_REGISTER_ABILITY(GuardiantAbility, "guardiant_ability");

}  // namespace kelvari
