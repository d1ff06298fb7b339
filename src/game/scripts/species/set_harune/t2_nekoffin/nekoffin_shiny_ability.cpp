// Shiny nekoffin: what it leaves behind is one rarity finer.

#include "game/scripts/species/set_harune/t2_nekoffin/nekoffin_ability.h"

namespace kelvari {
namespace {

class NekoffinShinyAbility : public NekoffinAbility {
 public:
  NekoffinShinyAbility() { trinket_tier_by_level = {2, 2, 2, 2}; }
};

}  // namespace

KELVARI_REGISTER_ABILITY(NekoffinShinyAbility, "nekoffin_shiny_ability");

}  // namespace kelvari
