// Shiny saberhorn: the same gift, two seconds cheaper.

#include "game/scripts/species/set_common/t5_saberhorn/saberhorn_ability.h"

namespace kelvari {
namespace {

class SaberhornShinyAbility : public SaberhornAbility {
 public:
  SaberhornShinyAbility() { cd_increase = 6.0; }
};

}  // namespace

KELVARI_REGISTER_ABILITY(SaberhornShinyAbility, "saberhorn_shiny_ability");

}  // namespace kelvari
