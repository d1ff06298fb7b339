/*
 * Sorts the board entries that pass a caller's test into two highlight lists. One index runs over
 * team and bench, and an index below TEAM_SIZE counts as a team slot. The reach is asked about
 * only when the hovered creature stands on the team; otherwise a match goes straight to the soft
 * list.
 */
#include "game/scripts/species/species_highlights.h"

#include <algorithm>
#include <vector>

#include "game/model/grid.h"
#include "game/model/monster_instance.h"
#include "game/model/run_access.h"
#include "game/scripts/abilities/ability_ops.h"
#include "game/scripts/abilities/family_highlights.h"

namespace kelvari::species {

namespace {

bool within_reach(const MonsterInstance& me, int my_slot_index, int index, TargetDir reach) {
  if (index >= RunAccess::TEAM_SIZE) return false;
  switch (reach) {
    case TargetDir::ALL_ALLIES:
      return true;
    case TargetDir::ALL_ADJACENT:
      return has_global_targeting(me) || utils::is_adjacent(my_slot_index, index);
    default: {
      const std::vector<int> slots = direction_indices(my_slot_index, reach);
      return std::find(slots.begin(), slots.end(), index) != slots.end();
    }
  }
}

}  // namespace

SynergyIndices synergy_matching(const MonsterInstance& me, const RunAccess& run_data, std::string_view my_zone,
                                int my_slot_index, TargetDir reach, const HighlightTest& test) {
  SynergyIndices out;
  const bool me_on_team = my_zone == "team";
  for (int i = 0; i < HIGHLIGHT_BOARD_SIZE; ++i) {
    const MonsterInstance* m = board_entry(run_data, i);
    // A creature does not highlight itself, but a shop index is no board position: hovering shop
    // slot 2 must still test board entry 2.
    if (!m || (i == my_slot_index && my_zone != "shop") || !test(*m)) continue;
    (me_on_team && within_reach(me, my_slot_index, i, reach) ? out.hard : out.soft).push_back(i);
  }
  return out;
}

bool is_of_tier(const MonsterInstance& monster, int tier) { return monster.data && monster.data->tier == tier; }

}  // namespace kelvari::species
