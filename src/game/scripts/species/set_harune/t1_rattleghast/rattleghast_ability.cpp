// Rattleghast: at battle start, after every other start ability, it knocks
// out its own neighbours (every ally under global targeting) and poisons
// harder for each knockout that took place. A protect charge saves an ally,
// and the saved ally adds nothing.

#include "game/model/battle_access.h"
#include "game/scripts/abilities/ability_ops.h"
#include "game/scripts/species/species_common.h"

namespace kelvari {
namespace {

class RattleghastAbility : public Ability {
 public:
  PerLevel poison_per_level{4, 8, 12, 24};

  std::string get_description(const MonsterInstance& monster) override {
    return species::describe(on_battle_start_text(), "monster.ability.ko_adjacent_temp_buff",
                             {{"knockout", species::keyword_name("knockout")},
                              {"stat_mod", species::stat_mod(Stat::POISON, poison_per_level, monster.level)}});
  }
  TargetDir get_target_direction() override { return TargetDir::ALL_ADJACENT; }
  int get_priority() override { return PRIORITY_ALLY_KNOCKOUT; }
  bool justifies_battle_start_repeat_offer() override { return false; }
  SynergyIndices get_synergy_team_indices(const MonsterInstance& me, RunAccess& run_data, const std::string& my_zone,
                                          int my_slot_index) override {
    return get_adjacent_slot_synergy_indices(me, run_data, my_zone, my_slot_index, true);
  }
  void on_battle_start(BattleAccess& sim, BattleUnit& unit) override {
    int knockouts = 0;
    for (BattleUnit* target : get_targets(sim, unit, TargetDir::ALL_ADJACENT))
      if (target && target != &unit && !target->is_dead() && sim.handle_unit_death(*target)) ++knockouts;
    if (knockouts > 0)
      unit.add_modifier(Stat::POISON, knockouts * amount_for_level(poison_per_level, unit.level()), &unit);
  }
};

}  // namespace

KELVARI_REGISTER_ABILITY(RattleghastAbility, "rattleghast_ability");

}  // namespace kelvari
