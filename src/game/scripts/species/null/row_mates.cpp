/*
 * Finds the slots to highlight for the row species: slot 4 of a full team yields 3 and 5, and a
 * zone other than "team" yields nothing.
 */
#include "game/scripts/species/null/row_mates.h"

#include "game/model/monster_instance.h"
#include "game/model/run_access.h"

namespace kelvari::glitch {

SynergyIndices row_mate_highlights(const RunAccess& run_data, const std::string& my_zone, int my_slot_index) {
  SynergyIndices out;
  if (my_zone != "team") return out;
  for (int i = 0; i < static_cast<int>(run_data.team.size()); ++i)
    if (i != my_slot_index && run_data.team[static_cast<size_t>(i)] && row_of(i) == row_of(my_slot_index))
      out.hard.push_back(i);
  return out;
}

}  // namespace kelvari::glitch
