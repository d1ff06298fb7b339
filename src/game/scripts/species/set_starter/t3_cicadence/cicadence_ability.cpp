// cicadence: its song makes the bug above it cast.

#include "game/scripts/abilities/ability_families.h"

namespace kelvari {
namespace {

class CicadenceAbility : public TriggerAllyAbility {
 public:
  CicadenceAbility() {
    target_type_id = "bug";
    target_dir = TargetDir::ABOVE;
  }
};

}  // namespace

KELVARI_REGISTER_ABILITY(CicadenceAbility, "cicadence_ability");

}  // namespace kelvari
