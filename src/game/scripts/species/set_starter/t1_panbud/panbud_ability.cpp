// Panbud: becomes bambudo at level 3.

#include "game/scripts/abilities/ability_families.h"

namespace kelvari {
namespace {

class PanbudAbility : public EvolveAbilityBase {
 public:
  std::string _get_evolution_target_id() const override { return "bambudo"; }
};

}  // namespace

KELVARI_REGISTER_ABILITY(PanbudAbility, "panbud_ability");

}  // namespace kelvari
