// Scorchimp: becomes sunsage at level 3.

#include "game/scripts/abilities/ability_families.h"

namespace kelvari {
namespace {

class ScorchimpAbility : public EvolveAbilityBase {
 public:
  std::string _get_evolution_target_id() const override { return "sunsage"; }
};

}  // namespace

KELVARI_REGISTER_ABILITY(ScorchimpAbility, "scorchimp_ability");

}  // namespace kelvari
