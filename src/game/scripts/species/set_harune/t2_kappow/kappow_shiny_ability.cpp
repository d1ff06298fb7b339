// Shiny kappow: each level past 4 hits harder.

#include "game/scripts/species/set_harune/t2_kappow/kappow_ability.h"

namespace kelvari {
namespace {

class KappowShinyAbility : public KappowAbility {
 public:
  KappowShinyAbility() { overlevel_damage_per_level = 180; }
};

}  // namespace

KELVARI_REGISTER_ABILITY(KappowShinyAbility, "kappow_shiny_ability");

}  // namespace kelvari
