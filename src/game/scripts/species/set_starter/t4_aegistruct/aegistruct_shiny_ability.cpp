// Shiny aegistruct: its plating mirrors a fifth more of its neighbours' shield.

#include "game/scripts/species/set_starter/t4_aegistruct/aegistruct_ability.h"

namespace kelvari {
namespace {

class AegistructShinyAbility : public AegistructAbility {
 public:
  AegistructShinyAbility() { shield_mult_per_level = {1.2, 2.4, 3.6, 14.4}; }
};

}  // namespace

KELVARI_REGISTER_ABILITY(AegistructShinyAbility, "aegistruct_shiny_ability");

}  // namespace kelvari
