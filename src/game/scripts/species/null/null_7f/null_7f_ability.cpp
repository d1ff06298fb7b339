// null_7f: each cast deletes one living enemy outright; a protect charge
// still holds it off.

#include "game/model/battle_access.h"
#include "game/model/monster_instance.h"
#include "game/scripts/abilities/ability_ops.h"
#include "game/scripts/species/species_common.h"

namespace kelvari {
namespace {

class Null7fAbility : public Ability {
 public:
  std::string get_description(const MonsterInstance&) override {
    return species::describe(on_cast_text(), "monster.ability.ko_random",
                             {{"knockout", species::keyword_name("knockout")}});
  }
  void on_cast(BattleAccess& sim, BattleUnit& unit) override {
    std::vector<BattleUnit*> living;
    // Nulls and the dead are dropped before the draw, so a cast is not spent on a corpse while
    // another enemy still lives.
    for (BattleUnit* enemy : get_targets(sim, unit, TargetDir::ALL_ENEMIES))
      if (enemy && !enemy->is_dead()) living.push_back(enemy);
    // A null pick makes the cast do nothing. Otherwise the victim goes straight to the death
    // handling with no damage dealt here, so its remaining health plays no part.
    if (BattleUnit* victim = species::pick_in_battle(sim, living)) sim.handle_unit_death(*victim);
  }
};

}  // namespace

KELVARI_REGISTER_ABILITY(Null7fAbility, "null_7f_ability");

}  // namespace kelvari
