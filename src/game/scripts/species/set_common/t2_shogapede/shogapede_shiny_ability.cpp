// Shiny shogapede: the same hunger for bugs, 1.8 times the speed gain.

#include "game/scripts/abilities/ability_families.h"

namespace kelvari {
namespace {

class ShogapedeShinyAbility : public TypedBuySelfBuffAbility {
 public:
  ShogapedeShinyAbility() {
    trigger_type_id = "bug";
    buff_stat = Stat::COOLDOWN_SPEED;
    buff_amount_by_level = {0.18, 0.36, 0.54, 1.08};
  }
};

}  // namespace

KELVARI_REGISTER_ABILITY(ShogapedeShinyAbility, "shogapede_shiny_ability");

}  // namespace kelvari
