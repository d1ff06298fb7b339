// stellagon: a constellation that lends extra casts to its neighbours who
// have no ability of their own, as an ongoing gain.

#include "engine/core/numbers.h"
#include "game/model/monster_instance.h"
#include "game/model/ongoing_reads.h"
#include "game/scripts/abilities/ability_ops.h"
#include "game/scripts/species/species_common.h"
#include "game/scripts/species/species_highlights.h"

namespace kelvari {
namespace {

class StellagonAbility : public Ability {
 public:
  PerLevel buff_per_level{2, 4, 6, 60};

  std::string get_description(const MonsterInstance& monster) override {
    return species::describe(ongoing_text(), "monster.ability.stellagon",
                             {{"stat_mod", species::stat_mod(Stat::CAST_CT, buff_per_level, monster.level)}});
  }
  TargetDir get_target_direction() override { return TargetDir::ALL_ADJACENT; }
  SynergyIndices get_synergy_team_indices(const MonsterInstance& me, RunAccess& run_data, const std::string& my_zone,
                                          int my_slot_index) override {
    return species::synergy_matching(me, run_data, my_zone, my_slot_index, TargetDir::ALL_ADJACENT,
                                     [](const MonsterInstance& m) { return !m.ability_instance; });
  }
  void on_ongoing_update(OngoingUnit& me, const OngoingUnits& all_units) override {
    const double amount = amount_for_level(buff_per_level, me.get_level());
    for (OngoingUnit* ally : get_ongoing_zone_allies(me, all_units))
      if (ally && ally != &me && !ally->get_ability() && is_adjacent(me, *ally))
        ally->add_ongoing_buff(this, Stat::CAST_CT, amount);
  }
};

}  // namespace

// Its ongoing pass reads only who stands where, so a battle may skip reruns.
KELVARI_ONGOING_READS_BOARD_SHAPE(StellagonAbility);
KELVARI_REGISTER_ABILITY(StellagonAbility, "stellagon_ability");

}  // namespace kelvari
