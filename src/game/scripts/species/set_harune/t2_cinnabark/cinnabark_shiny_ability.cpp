// Shiny cinnabark: its bark takes a fifth more from the enemy's poison.

#include "game/scripts/species/set_harune/t2_cinnabark/cinnabark_ability.h"

namespace kelvari {
namespace {

class CinnabarkShinyAbility : public CinnabarkAbility {
 public:
  CinnabarkShinyAbility() { shield_mult_per_level = {1.2, 2.4, 3.6, 7.2}; }
};

}  // namespace

KELVARI_REGISTER_ABILITY(CinnabarkShinyAbility, "cinnabark_shiny_ability");

}  // namespace kelvari
