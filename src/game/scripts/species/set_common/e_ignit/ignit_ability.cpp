// ignit: a spark that grows into flarilisk when its team wins.

#include "game/model/monster_instance.h"
#include "game/scripts/abilities/ability_families.h"

namespace kelvari {
namespace {

class IgnitAbility : public VictoryEvolveAbility {
 public:
  std::string _get_evolution_target_id() const override { return "flarilisk"; }
};

}  // namespace

KELVARI_REGISTER_ABILITY(IgnitAbility, "ignit_ability");

}  // namespace kelvari
