// dryadell: its call makes the grass ally above it cast.

#include "game/scripts/abilities/ability_families.h"

namespace kelvari {
namespace {

class DryadellAbility : public TriggerAllyAbility {
 public:
  DryadellAbility() {
    target_type_id = "grass";
    target_dir = TargetDir::ABOVE;
  }
};

}  // namespace

KELVARI_REGISTER_ABILITY(DryadellAbility, "dryadell_ability");

}  // namespace kelvari
