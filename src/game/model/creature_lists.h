#pragma once
// Reading and writing creature lists (team, bench, shelf) and showing teams
// with the creatures that devouring abilities swallowed back in their slots.

#include "engine/core/dict.h"
#include "game/model/ability.h"

namespace kelvari::utils {

// A new list with the same entries where every creature whose ability reports
// devoured copies fills each reported slot that is still empty (first reporter wins).
MonsterList with_devoured_copies(const MonsterList& team);

// Each creature's saved dictionary in order; an empty slot becomes {}.
Dict serialize_monsters(const MonsterList& monsters);
// Absent, empty or non-dictionary entries and unknown species become empty
// slots; with expected_size above 0 the list is cut or padded to that size.
MonsterList deserialize_monsters(const Dict& monsters, int expected_size = -1);

// A list comes back unchanged; an object keyed by decimal slot numbers (as some
// back ends store lists) becomes a list of expected_size slots with each entry
// whose key lies in range at its index; anything else becomes an empty list.
Dict sanitize_collection(const Dict& data, int expected_size);

}  // namespace kelvari::utils
