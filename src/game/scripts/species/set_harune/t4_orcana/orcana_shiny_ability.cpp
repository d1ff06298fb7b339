// Shiny orcana: the plain numbers times 1.2.

#include "game/scripts/species/set_harune/t4_orcana/orcana_ability.h"

namespace kelvari {
namespace {

class OrcanaShinyAbility : public OrcanaAbility {
 public:
  OrcanaShinyAbility() { buff_per_level = {192, 384, 576, 2304}; }
};

}  // namespace

KELVARI_REGISTER_ABILITY(OrcanaShinyAbility, "orcana_shiny_ability");

}  // namespace kelvari
