// Beetbud: becomes beetdown at level 3.

#include "game/scripts/abilities/ability_families.h"

namespace kelvari {
namespace {

class BeetbudAbility : public EvolveAbilityBase {
 public:
  std::string _get_evolution_target_id() const override { return "beetdown"; }
};

}  // namespace

KELVARI_REGISTER_ABILITY(BeetbudAbility, "beetbud_ability");

}  // namespace kelvari
