/*
 * Tests set membership by id, skipping null references in the list.
 */
#include "game/records/set_record.h"

#include <algorithm>

namespace kelvari {

bool sets_contain(const SetList& sets, std::string_view set_id) {
  if (set_id.empty()) return true;
  return std::any_of(sets.begin(), sets.end(), [&](const SetRef& s) { return s && s->id == set_id; });
}

}  // namespace kelvari
