// Shiny shellter: what the shell loses goes into its bite.

#include "game/scripts/abilities/ability_families.h"

namespace kelvari {
namespace {

class ShellterShinyAbility : public CastTempMultiBuffAbility {
 public:
  ShellterShinyAbility() {
    buff_stat1 = Stat::SHIELD;
    buff_amount1_per_level = {-20, -40, -60, -60};
    buff_stat2 = Stat::DAMAGE;
    buff_amount2_per_level = {10, 20, 30, 60};
  }
};

}  // namespace

KELVARI_REGISTER_ABILITY(ShellterShinyAbility, "shellter_shiny_ability");

}  // namespace kelvari
