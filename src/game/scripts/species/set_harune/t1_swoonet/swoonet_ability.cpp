// Swoonet: any two copies of one level merge, without end; each level above 4
// casts 3 more times.

#include "game/scripts/species/species_common.h"

namespace kelvari {
namespace {

class SwoonetAbility : public Ability {
 public:
  std::string get_description(const MonsterInstance&) override {
    return species::describe("", "monster.ability.swoonet");
  }
  bool has_unlimited_levels() override { return true; }
  int get_overlevel_cast_ct_per_level() override { return 3; }
};

}  // namespace

KELVARI_REGISTER_ABILITY(SwoonetAbility, "swoonet_ability");

}  // namespace kelvari
