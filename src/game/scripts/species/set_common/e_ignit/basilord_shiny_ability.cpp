// Shiny basilord: a fifth more burn at every level.

#include "game/model/monster_instance.h"
#include "game/scripts/abilities/ability_families.h"

namespace kelvari {
namespace {

class BasilordShinyAbility : public CastAdjacentPermBuffAbility {
 public:
  BasilordShinyAbility() {
    required_type_id = "fire";
    buff_stat = Stat::BURN;
    buff_per_level = {2, 5, 7, 29};
  }
};

}  // namespace

KELVARI_REGISTER_ABILITY(BasilordShinyAbility, "basilord_shiny_ability");

}  // namespace kelvari
