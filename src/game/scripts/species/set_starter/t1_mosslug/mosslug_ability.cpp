// Mosslug: each cast hits harder for the rest of the battle.

#include "game/scripts/abilities/ability_families.h"

namespace kelvari {
namespace {

class MosslugAbility : public CastTempBuffAbility {
 public:
  MosslugAbility() {
    buff_stat = Stat::DAMAGE;
    buff_per_level = {20, 40, 60, 120};
  }
};

}  // namespace

KELVARI_REGISTER_ABILITY(MosslugAbility, "mosslug_ability");

}  // namespace kelvari
