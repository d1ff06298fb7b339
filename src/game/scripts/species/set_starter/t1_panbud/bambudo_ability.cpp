// Bambudo: each cast adds damage that stays for the rest of the run.

#include "game/scripts/abilities/ability_families.h"

namespace kelvari {
namespace {

class BambudoAbility : public CastPermBuffAbility {
 public:
  BambudoAbility() {
    buff_stat = Stat::DAMAGE;
    buff_per_level = {35, 35, 35, 70};
  }
};

}  // namespace

KELVARI_REGISTER_ABILITY(BambudoAbility, "bambudo_ability");

}  // namespace kelvari
