// Shiny mallogre: the plain numbers times 1.2.

#include "game/scripts/species/set_harune/t4_mallogre/mallogre_ability.h"

namespace kelvari {
namespace {

class MallogreShinyAbility : public MallogreAbility {
 public:
  MallogreShinyAbility() { buff_per_level = {5, 10, 14, 115}; }
};

}  // namespace

KELVARI_REGISTER_ABILITY(MallogreShinyAbility, "mallogre_shiny_ability");

}  // namespace kelvari
