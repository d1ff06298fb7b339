// Frillet: becomes dewlotl at level 3.

#include "game/scripts/abilities/ability_families.h"

namespace kelvari {
namespace {

class FrilletAbility : public EvolveAbilityBase {
 public:
  std::string _get_evolution_target_id() const override { return "dewlotl"; }
};

}  // namespace

KELVARI_REGISTER_ABILITY(FrilletAbility, "frillet_ability");

}  // namespace kelvari
