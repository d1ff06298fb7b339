// Shiny dollhime: the plain numbers times 1.2.

#include "game/scripts/species/set_harune/t3_dollhime/dollhime_ability.h"

namespace kelvari {
namespace {

class DollhimeShinyAbility : public DollhimeAbility {
 public:
  DollhimeShinyAbility() { buff_per_level = {60, 120, 180, 720}; }
};

}  // namespace

KELVARI_REGISTER_ABILITY(DollhimeShinyAbility, "dollhime_shiny_ability");

}  // namespace kelvari
