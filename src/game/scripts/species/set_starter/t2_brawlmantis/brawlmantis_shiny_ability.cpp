// Shiny brawlmantis: trains harder, and shows no highlights in the shop.

#include "game/scripts/species/set_starter/t2_brawlmantis/brawlmantis_ability.h"

namespace kelvari {
namespace {

class BrawlmantisShinyAbility : public BrawlmantisAbility {
 public:
  BrawlmantisShinyAbility() { damage_buff_per_level = {14, 29, 43, 86}; }
};

}  // namespace

KELVARI_REGISTER_ABILITY(BrawlmantisShinyAbility, "brawlmantis_shiny_ability");

}  // namespace kelvari
