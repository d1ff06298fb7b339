// Shiny mosslug: the plain gain times 1.2.

#include "game/scripts/abilities/ability_families.h"

namespace kelvari {
namespace {

class MosslugShinyAbility : public CastTempBuffAbility {
 public:
  MosslugShinyAbility() {
    buff_stat = Stat::DAMAGE;
    buff_per_level = {24, 48, 72, 144};
  }
};

}  // namespace

KELVARI_REGISTER_ABILITY(MosslugShinyAbility, "mosslug_shiny_ability");

}  // namespace kelvari
