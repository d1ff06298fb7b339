// Shiny danuki: the plain numbers times 1.2.

#include "game/scripts/species/set_harune/t4_danuki/danuki_ability.h"

namespace kelvari {
namespace {

class DanukiShinyAbility : public DanukiAbility {
 public:
  DanukiShinyAbility() { damage_gain_pct_per_level = {1.02, 1.02, 1.02, 1.02}; }
};

}  // namespace

KELVARI_REGISTER_ABILITY(DanukiShinyAbility, "danuki_shiny_ability");

}  // namespace kelvari
