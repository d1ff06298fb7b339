// Dribblet: becomes emperooze at level 3.

#include "game/scripts/abilities/ability_families.h"

namespace kelvari {
namespace {

class DribbletAbility : public EvolveAbilityBase {
 public:
  std::string _get_evolution_target_id() const override { return "emperooze"; }
};

}  // namespace

KELVARI_REGISTER_ABILITY(DribbletAbility, "dribblet_ability");

}  // namespace kelvari
