// Shiny formiqueen: a harder-driving queen; at level 4 her workers fly.

#include "game/scripts/species/set_starter/t3_formiqueen/formiqueen_ability.h"

namespace kelvari {
namespace {

class FormiqueenShinyAbility : public FormiqueenAbility {
 public:
  FormiqueenShinyAbility() { cd_speed_per_level = {0.32, 0.62, 0.92, 6.75}; }
};

}  // namespace

KELVARI_REGISTER_ABILITY(FormiqueenShinyAbility, "formiqueen_shiny_ability");

}  // namespace kelvari
