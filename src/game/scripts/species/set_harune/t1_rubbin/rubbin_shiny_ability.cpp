// Shiny rubbin: real common trinkets in place of junk.

#include "game/scripts/species/set_common/e_wishwash/wishwash_ability.h"

namespace kelvari {
namespace {

class RubbinShinyAbility : public WishWashAbility {
 public:
  RubbinShinyAbility() {
    trinket_tier_by_level = {1, 1, 1, 1};
    trinket_count_by_level = {1, 2, 3, 6};
  }
};

}  // namespace

KELVARI_REGISTER_ABILITY(RubbinShinyAbility, "rubbin_shiny_ability");

}  // namespace kelvari
