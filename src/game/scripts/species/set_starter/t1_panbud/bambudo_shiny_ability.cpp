// Shiny bambudo: the plain gain times 1.2.

#include "game/scripts/abilities/ability_families.h"

namespace kelvari {
namespace {

class BambudoShinyAbility : public CastPermBuffAbility {
 public:
  BambudoShinyAbility() {
    buff_stat = Stat::DAMAGE;
    buff_per_level = {42, 42, 42, 84};
  }
};

}  // namespace

KELVARI_REGISTER_ABILITY(BambudoShinyAbility, "bambudo_shiny_ability");

}  // namespace kelvari
