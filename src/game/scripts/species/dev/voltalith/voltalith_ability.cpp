// voltalith (retired: its record lies in the folder the database never
// loads): each cast charges the electric ally above with shock.

#include "game/model/monster_instance.h"
#include "game/scripts/abilities/ability_families.h"

namespace kelvari {
namespace {

class VoltalithAbility : public TypedAllyBuffAbilityBase {
 public:
  VoltalithAbility() {
    direction = TargetDir::ABOVE;
    required_type_id = "electric";
    buff_stat = Stat::SHOCK;
    buff_amount_by_level = {2, 4, 6, 24};
  }
};

}  // namespace

KELVARI_REGISTER_ABILITY(VoltalithAbility, "voltalith_ability");

}  // namespace kelvari
