// reapra: each cast knocks out the enemy facing it; at level 4 its scythe
// reaches any living enemy, chosen by the battle's generator (one draw per
// cast that finds a target, none otherwise). Protect charges absorb it.

#include <vector>

#include "game/model/battle_access.h"
#include "game/scripts/abilities/ability_ops.h"
#include "game/scripts/species/species_common.h"

namespace kelvari {
namespace {

class ReapraAbility : public Ability {
 public:
  static constexpr int WIDE_REACH_LEVEL = 4;

  std::string get_description(const MonsterInstance& monster) override {
    return species::describe(
        on_cast_text(), monster.level >= WIDE_REACH_LEVEL ? "monster.ability.ko_random" : "monster.ability.ko_opposite",
        {{"knockout", species::keyword_name("knockout")}});
  }

  void on_cast(BattleAccess& sim, BattleUnit& unit) override {
    BattleUnit* target = unit.level() >= WIDE_REACH_LEVEL ? random_living_enemy(sim, unit) : facing_enemy(sim, unit);
    if (target) sim.handle_unit_death(*target, &unit);
  }

 private:
  static BattleUnit* random_living_enemy(BattleAccess& sim, const BattleUnit& unit) {
    std::vector<BattleUnit*> candidates;
    for (const BattleUnitRef& u : sim.units())
      if (u && u->team_id != unit.team_id && !u->is_dead()) candidates.push_back(u.get());
    return species::pick_in_battle(sim, candidates);
  }

  static BattleUnit* facing_enemy(BattleAccess& sim, BattleUnit& unit) {
    const BattleTargets facing = get_targets(sim, unit, TargetDir::MIRROR);
    if (facing.empty() || facing.front()->is_dead()) return nullptr;
    return facing.front();
  }
};

}  // namespace

KELVARI_REGISTER_ABILITY(ReapraAbility, "reapra_ability");

}  // namespace kelvari
