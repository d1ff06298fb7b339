// Shiny draconarch: its cooldown grows a little less at the lower levels.

#include "game/scripts/species/set_common/t5_draconarch/draconarch_ability.h"

namespace kelvari {
namespace {

class DraconarchShinyAbility : public DraconarchAbility {
 public:
  DraconarchShinyAbility() { cd_increase_per_level = {5.0, 2.5, 1.7, 1.0}; }
};

}  // namespace

KELVARI_REGISTER_ABILITY(DraconarchShinyAbility, "draconarch_shiny_ability");

}  // namespace kelvari
