// Shiny pyrokami: the plain numbers times 1.2.

#include "game/scripts/abilities/ability_families.h"

namespace kelvari {
namespace {

class PyrokamiShinyAbility : public CastTempBuffAbility {
 public:
  PyrokamiShinyAbility() {
    buff_stat = Stat::BURN;
    buff_per_level = {12, 24, 36, 72};
  }
};

}  // namespace

KELVARI_REGISTER_ABILITY(PyrokamiShinyAbility, "pyrokami_shiny_ability");

}  // namespace kelvari
