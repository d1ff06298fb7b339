/*
 * Relays a defeat as victory effects in two phases: on_defeat first collects the target creatures,
 * then calls on_victory on each of them. The relay direction and the text key are plain fields, so
 * a variant changes its reach by setting them in its constructor and shares all the code here. The
 * repeat count in the tooltip and in the relay comes from the same table.
 */
#include "game/scripts/species/set_harune/t3_sarudo/sarudo_ability.h"

#include <memory>
#include <vector>

#include "engine/core/numbers.h"
#include "game/model/grid.h"
#include "game/model/monster_instance.h"
#include "game/model/run_access.h"
#include "game/scripts/abilities/ability_ops.h"
#include "game/scripts/species/species_common.h"

namespace kelvari {

std::string SarudoAbility::get_description(const MonsterInstance& monster) {
  return species::describe_count(on_defeat_text(), description_key,
                                 round_to_int(amount_for_level(repeats_per_level, monster.level)),
                                 {{"trigger", on_victory_text()}});
}

SynergyIndices SarudoAbility::get_synergy_team_indices(const MonsterInstance& me, RunAccess& run_data,
                                                       const std::string& my_zone, int my_slot_index) {
  return get_relay_synergy_indices(*this, "on_victory", me, run_data, my_zone, my_slot_index, true);
}

void SarudoAbility::on_defeat(MonsterInstance& me, RunAccess& run_data) {
  // Looks for its own slot by address; the slot stays -1 when this creature is not in the team,
  // and nothing is relayed.
  int my_slot = -1;
  for (int i = 0; i < static_cast<int>(run_data.team.size()); ++i)
    if (run_data.team[static_cast<size_t>(i)].get() == &me) my_slot = i;
  if (my_slot < 0) return;

  // The targets are settled before the first victory effect runs, so the walks over the team are
  // over by the time an effect could change it.
  MonsterList targets;
  if (relay_direction == TargetDir::ALL_ALLIES || has_global_targeting(me)) {
    for (int i = 0; i < static_cast<int>(run_data.team.size()); ++i)
      if (i != my_slot) targets.push_back(run_data.team[static_cast<size_t>(i)]);
  } else {
    // A slot at the edge may have a neighbour index below zero or past the last slot, hence the
    // range test.
    for (int index : utils::get_indexes_in_direction(my_slot, TargetDir::ALL_ADJACENT))
      if (index >= 0 && index < static_cast<int>(run_data.team.size()))
        targets.push_back(run_data.team[static_cast<size_t>(index)]);
  }

  const int64_t times = round_to_int(amount_for_level(repeats_per_level, me.level));
  for (const MonsterRef& target : targets) {
    if (!target) continue;
    // Repeats run target by target: with 3 repeats, the first neighbour gets all three calls
    // before the second gets one.
    for (int64_t i = 0; i < times; ++i) {
      // A victory may change the target's species, and with it its ability:
      // ask for the current one each time and hold it for the call.
      const std::shared_ptr<Ability> ability = target->ability_instance;
      // A target left without an ability ends its own repeats; the next target still gets its
      // turn.
      if (!ability) break;
      ability->on_victory(*target, run_data);
    }
  }
}

KELVARI_REGISTER_ABILITY(SarudoAbility, "sarudo_ability");

}  // namespace kelvari
