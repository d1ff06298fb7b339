// flarilisk: the ignit line's middle form; one more win makes it basilord.

#include "game/model/monster_instance.h"
#include "game/scripts/abilities/ability_families.h"

namespace kelvari {
namespace {

class FlariliskAbility : public VictoryEvolveAbility {
 public:
  std::string _get_evolution_target_id() const override { return "basilord"; }
};

}  // namespace

KELVARI_REGISTER_ABILITY(FlariliskAbility, "flarilisk_ability");

}  // namespace kelvari
