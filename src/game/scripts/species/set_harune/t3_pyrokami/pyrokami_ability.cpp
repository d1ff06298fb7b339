// Pyrokami: each cast burns hotter for the rest of the battle.

#include "game/scripts/abilities/ability_families.h"

namespace kelvari {
namespace {

class PyrokamiAbility : public CastTempBuffAbility {
 public:
  PyrokamiAbility() {
    buff_stat = Stat::BURN;
    buff_per_level = {10, 20, 30, 60};
  }
};

}  // namespace

KELVARI_REGISTER_ABILITY(PyrokamiAbility, "pyrokami_ability");

}  // namespace kelvari
