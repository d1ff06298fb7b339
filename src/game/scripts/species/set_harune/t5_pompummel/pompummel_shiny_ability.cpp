// Shiny pompummel: relays to every adjacent ally (every ally under global
// targeting) instead of the one above.

#include "game/scripts/species/set_harune/t5_pompummel/pompummel_ability.h"

namespace kelvari {
namespace {

class PompummelShinyAbility : public PompummelAbility {
 public:
  TargetDir get_target_direction() override { return TargetDir::ALL_ADJACENT; }

 protected:
  const char* description_key() const override { return "monster.ability.pompummel_shiny"; }
};

}  // namespace

KELVARI_REGISTER_ABILITY(PompummelShinyAbility, "pompummel_shiny_ability");

}  // namespace kelvari
