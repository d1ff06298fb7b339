// Shiny ironcore: a denser core that pushes a fifth more charge.

#include "game/scripts/species/set_starter/t3_ironcore/ironcore_ability.h"

namespace kelvari {
namespace {

class IroncoreShinyAbility : public IroncoreAbility {
 public:
  IroncoreShinyAbility() { progress_per_level = {1.2, 2.4, 3.6, 7.2}; }
};

}  // namespace

KELVARI_REGISTER_ABILITY(IroncoreShinyAbility, "ironcore_shiny_ability");

}  // namespace kelvari
