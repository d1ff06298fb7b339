// basilord: the grown ignit line. Each cast stokes every adjacent fire ally
// with burn that stays for the run, so the line pays back the wins it took.

#include "game/model/monster_instance.h"
#include "game/scripts/abilities/ability_families.h"

namespace kelvari {
namespace {

class BasilordAbility : public CastAdjacentPermBuffAbility {
 public:
  BasilordAbility() {
    required_type_id = "fire";
    buff_stat = Stat::BURN;
    buff_per_level = {2, 4, 6, 24};
  }
};

}  // namespace

KELVARI_REGISTER_ABILITY(BasilordAbility, "basilord_ability");

}  // namespace kelvari
