// Shiny miasmaw: the plain factors times 1.2.

#include "game/scripts/species/set_harune/t5_miasmaw/miasmaw_ability.h"

namespace kelvari {
namespace {

class MiasmawShinyAbility : public MiasmawAbility {
 public:
  MiasmawShinyAbility() { poison_mult_per_level = {1.2, 2.4, 3.6, 28.8}; }
};

}  // namespace

KELVARI_REGISTER_ABILITY(MiasmawShinyAbility, "miasmaw_shiny_ability");

}  // namespace kelvari
