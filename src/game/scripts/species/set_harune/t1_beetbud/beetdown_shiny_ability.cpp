// Shiny beetdown: the plain victory gain times 1.2.

#include "game/scripts/species/set_harune/t1_beetbud/beetdown_ability.h"

namespace kelvari {
namespace {

class BeetdownShinyAbility : public BeetdownAbility {
 public:
  BeetdownShinyAbility() { buff_per_level = {300.0, 300.0, 300.0, 600.0}; }
};

}  // namespace

KELVARI_REGISTER_ABILITY(BeetdownShinyAbility, "beetdown_shiny_ability");

}  // namespace kelvari
