/*
 * Raises how many times neighbouring allies' ongoing effects are applied, during the pass that
 * computes repeat counts. The direction field drives everything: LEFT reaches one slot,
 * ALL_ADJACENT reaches the surrounding slots or, with global targeting, each ally in the zone. The
 * same field selects the card text and the highlighted slots.
 */
#include "game/scripts/species/set_common/t5_onsetra/onsetra_ability.h"

#include <algorithm>
#include <vector>

#include "engine/core/numbers.h"
#include "game/model/grid.h"
#include "game/model/monster_instance.h"
#include "game/scripts/abilities/ability_ops.h"
#include "game/scripts/species/species_common.h"
#include "game/scripts/species/species_highlights.h"

namespace kelvari {

namespace {

// zephyrex rides its own tailwind: more applications of it would change nothing.
bool amplifiable(const MonsterInstance& m) {
  // Filters highlights only; on_compute_ongoing_repeats raises the count of an ally in reach
  // without asking what its ability does.
  return m.ability_instance && m.ability_instance->has_ongoing_update() && !(m.data && m.data->id == "zephyrex");
}

}  // namespace

std::string OnsetraAbility::get_description(const MonsterInstance& monster) {
  const int64_t repeats = round_to_int(amount_for_level(repeats_per_level, monster.level));
  if (direction == TargetDir::ALL_ADJACENT)
    return species::describe_count("", "monster.ability.onsetra_shiny", repeats,
                                   {{"ongoing", ongoing_text()}, {"repeats", repeats}});
  return species::describe_count(
      "", "monster.ability.onsetra", repeats,
      {{"ongoing", ongoing_text()}, {"repeats", repeats}, {"direction", species::direction(direction)}});
}

SynergyIndices OnsetraAbility::get_synergy_team_indices(const MonsterInstance& me, RunAccess& run_data,
                                                        const std::string& my_zone, int my_slot_index) {
  return species::synergy_matching(me, run_data, my_zone, my_slot_index, direction, amplifiable);
}

void OnsetraAbility::on_compute_ongoing_repeats(OngoingUnit& me, const OngoingUnits& all_units, RepeatCounts& repeats) {
  // A dead or silenced source contributes no repeats.
  if (me.is_dead() || me.is_silenced()) return;
  const ZoneAllies allies = get_ongoing_zone_allies(me, all_units);
  if (allies.empty()) return;
  const int by = static_cast<int>(round_to_int(amount_for_level(repeats_per_level, me.get_level())));
  std::vector<int> slots;
  if (direction == TargetDir::ALL_ADJACENT) {
    slots = utils::get_indexes_in_direction(me.get_slot_index(), TargetDir::ALL_ADJACENT);
  } else {
    // At the left edge this can hold a negative index, which the slot >= 0 test below keeps from
    // matching an ally that has no valid slot.
    slots = {utils::get_index_left(me.get_slot_index())};
  }
  // Global targeting widens the ALL_ADJACENT form alone; the LEFT form keeps its single slot.
  const bool global = direction == TargetDir::ALL_ADJACENT && has_global_targeting(me);
  for (OngoingUnit* ally : allies) {
    // The source is skipped even under global targeting, so it never raises its own count.
    if (!ally || ally == &me) continue;
    const int slot = ally->get_slot_index();
    if (global || (slot >= 0 && std::find(slots.begin(), slots.end(), slot) != slots.end())) repeats.raise(ally, by);
  }
}

KELVARI_REGISTER_ABILITY(OnsetraAbility, "onsetra_ability");

}  // namespace kelvari
