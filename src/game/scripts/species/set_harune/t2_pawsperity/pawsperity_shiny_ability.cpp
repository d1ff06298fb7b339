// Shiny pawsperity: its luck runs one rarity finer.

#include "game/scripts/species/set_harune/t2_pawsperity/pawsperity_ability.h"

namespace kelvari {
namespace {

class PawsperityShinyAbility : public PawsperityAbility {
 public:
  PawsperityShinyAbility() { trinket_tier = 2; }
};

}  // namespace

KELVARI_REGISTER_ABILITY(PawsperityShinyAbility, "pawsperity_shiny_ability");

}  // namespace kelvari
