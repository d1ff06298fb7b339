// Shiny omnichrome: a fifth more of what it copies.

#include "game/model/monster_instance.h"
#include "game/scripts/species/set_common/t6_omnichrome/omnichrome_ability.h"

namespace kelvari {
namespace {

class OmnichromeShinyAbility : public OmnichromeAbility {
 public:
  OmnichromeShinyAbility() { pct_per_level = {0.96, 1.92, 2.88, 28.8}; }
};

}  // namespace

KELVARI_REGISTER_ABILITY(OmnichromeShinyAbility, "omnichrome_shiny_ability");

}  // namespace kelvari
