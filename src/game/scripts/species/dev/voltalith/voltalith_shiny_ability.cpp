// Shiny voltalith (retired): each cast charges every adjacent electric ally.

#include "game/model/monster_instance.h"
#include "game/scripts/abilities/ability_families.h"

namespace kelvari {
namespace {

class VoltalithShinyAbility : public CastAdjacentPermBuffAbility {
 public:
  VoltalithShinyAbility() {
    required_type_id = "electric";
    buff_stat = Stat::SHOCK;
    buff_per_level = {2, 4, 6, 24};
  }
};

}  // namespace

KELVARI_REGISTER_ABILITY(VoltalithShinyAbility, "voltalith_shiny_ability");

}  // namespace kelvari
