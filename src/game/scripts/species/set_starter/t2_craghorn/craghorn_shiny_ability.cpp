// Shiny craghorn: hardens a fifth more with every item.

#include "game/scripts/species/set_starter/t2_craghorn/craghorn_ability.h"

namespace kelvari {
namespace {

class CraghornShinyAbility : public CraghornAbility {
 public:
  CraghornShinyAbility() { buff_per_level = {24, 48, 72, 144}; }
};

}  // namespace

KELVARI_REGISTER_ABILITY(CraghornShinyAbility, "craghorn_shiny_ability");

}  // namespace kelvari
