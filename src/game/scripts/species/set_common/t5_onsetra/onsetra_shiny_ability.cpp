// Shiny onsetra: it amplifies all four neighbours instead of the one to its left.

#include "game/scripts/species/set_common/t5_onsetra/onsetra_ability.h"

namespace kelvari {
namespace {

class OnsetraShinyAbility : public OnsetraAbility {
 public:
  OnsetraShinyAbility() { direction = TargetDir::ALL_ADJACENT; }
};

}  // namespace

KELVARI_REGISTER_ABILITY(OnsetraShinyAbility, "onsetra_shiny_ability");

}  // namespace kelvari
