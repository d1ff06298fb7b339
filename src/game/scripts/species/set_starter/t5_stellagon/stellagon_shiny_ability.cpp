// Shiny stellagon: as each battle opens its neighbours without an ability
// learn an extra cast for good, so they gather casts battle after battle.

#include "engine/core/numbers.h"
#include "game/model/battle_access.h"
#include "game/model/monster_instance.h"
#include "game/scripts/abilities/ability_ops.h"
#include "game/scripts/species/species_common.h"
#include "game/scripts/species/species_highlights.h"

namespace kelvari {
namespace {

// Unlike an ongoing gain, which is worked out again, this one is written once per battle start to
// the creature behind each neighbour's unit, so it adds up. At level 2, a neighbour that stands
// beside it for three battle starts ends with 3 * 2 = 6 more casts.
class StellagonShinyAbility : public Ability {
 public:
  PerLevel buff_per_level{1, 2, 3, 30};

  std::string get_description(const MonsterInstance& monster) override {
    return species::describe(on_battle_start_text(), "monster.ability.stellagon_shiny",
                             {{"stat_mod", species::stat_mod(Stat::CAST_CT, buff_per_level, monster.level)}});
  }
  TargetDir get_target_direction() override { return TargetDir::ALL_ADJACENT; }
  SynergyIndices get_synergy_team_indices(const MonsterInstance& me, RunAccess& run_data, const std::string& my_zone,
                                          int my_slot_index) override {
    // The highlight looks for a missing ability_instance on the creature, matching the test
    // on_battle_start makes on the battle unit; change both together.
    return species::synergy_matching(me, run_data, my_zone, my_slot_index, TargetDir::ALL_ADJACENT,
                                     [](const MonsterInstance& m) { return !m.ability_instance; });
  }
  void on_battle_start(BattleAccess& sim, BattleUnit& unit) override {
    const double amount = amount_for_level(buff_per_level, unit.level());
    // The unit itself is skipped, and there is no knocked-out test here.
    for (BattleUnit* ally : get_targets(sim, unit, TargetDir::ALL_ADJACENT))
      if (ally && ally != &unit && !ally->ability_instance)
        ally->source_monster->add_permanent_buff(Stat::CAST_CT, amount);
  }
};

}  // namespace

KELVARI_REGISTER_ABILITY(StellagonShinyAbility, "stellagon_shiny_ability");

}  // namespace kelvari
