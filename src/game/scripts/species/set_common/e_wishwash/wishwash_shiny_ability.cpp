// Shiny wishwash: the same tide, one tier richer.

#include "game/model/monster_instance.h"
#include "game/scripts/species/set_common/e_wishwash/wishwash_ability.h"

namespace kelvari {
namespace {

class WishWashShinyAbility : public WishWashAbility {
 public:
  WishWashShinyAbility() { trinket_tier_by_level = {4, 5, 6, 6}; }
};

}  // namespace

KELVARI_REGISTER_ABILITY(WishWashShinyAbility, "wishwash_shiny_ability");

}  // namespace kelvari
