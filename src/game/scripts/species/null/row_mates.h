#pragma once
// The glitch species that reach their whole row share one row rule: a slot's
// row is its index divided by three, which pairs battle slots 0-2 and 3-5,
// and on the bench (10-13) pairs 10 with 11 and 12 with 13.

#include "game/model/ability.h"

namespace kelvari {

class RunAccess;

namespace glitch {

inline int row_of(int slot_index) { return slot_index < 0 ? -1 : slot_index / 3; }

// Shop highlights: from a team slot, the other occupied team slots of its row.
SynergyIndices row_mate_highlights(const RunAccess& run_data, const std::string& my_zone, int my_slot_index);

}  // namespace glitch
}  // namespace kelvari
