// Shiny guardiant: the plain gain times 1.25.

#include "game/scripts/abilities/ability_families.h"

namespace kelvari {
namespace {

class GuardiantShinyAbility : public TypedBuySelfBuffAbility {
 public:
  GuardiantShinyAbility() {
    trigger_type_id = "bug";
    buff_stat = Stat::DAMAGE;
    buff_amount_by_level = {10, 20, 30, 60};
  }
};

}  // namespace

KELVARI_REGISTER_ABILITY(GuardiantShinyAbility, "guardiant_shiny_ability");

}  // namespace kelvari
