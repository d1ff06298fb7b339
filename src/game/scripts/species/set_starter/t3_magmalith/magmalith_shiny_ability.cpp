// Shiny magmalith: feeds every adjacent fire ally instead of only the one above.

#include "game/scripts/abilities/ability_families.h"

namespace kelvari {
namespace {

class MagmalithShinyAbility : public CastAdjacentPermBuffAbility {
 public:
  MagmalithShinyAbility() {
    required_type_id = "fire";
    buff_stat = Stat::BURN;
    buff_per_level = {2, 4, 6, 24};
  }
};

}  // namespace

KELVARI_REGISTER_ABILITY(MagmalithShinyAbility, "magmalith_shiny_ability");

}  // namespace kelvari
