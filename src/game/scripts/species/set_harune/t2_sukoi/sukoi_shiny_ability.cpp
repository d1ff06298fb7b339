// Shiny sukoi: it lifts its ally as far as level 4.

#include "game/model/monster_instance.h"
#include "game/scripts/species/set_harune/t2_sukoi/sukoi_ability.h"

namespace kelvari {
namespace {

class SukoiShinyAbility : public SukoiAbility {
 protected:
  int _get_level_cap() const override { return MonsterInstance::MAX_LEVEL; }
  std::string _base_description_key() const override { return "monster.ability.sukoi_shiny"; }
};

}  // namespace

KELVARI_REGISTER_ABILITY(SukoiShinyAbility, "sukoi_shiny_ability");

}  // namespace kelvari
