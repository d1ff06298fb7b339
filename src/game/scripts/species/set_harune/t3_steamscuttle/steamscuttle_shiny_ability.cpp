// Shiny steamscuttle: the plain numbers times 1.2.

#include "game/scripts/species/set_harune/t3_steamscuttle/steamscuttle_ability.h"

namespace kelvari {
namespace {

class SteamscuttleShinyAbility : public SteamscuttleAbility {
 public:
  SteamscuttleShinyAbility() { progress_per_level = {1.2, 2.4, 3.6, 14.4}; }
};

}  // namespace

KELVARI_REGISTER_ABILITY(SteamscuttleShinyAbility, "steamscuttle_shiny_ability");

}  // namespace kelvari
