#pragma once
// The shop highlight shapes of the ability families, for species classes
// that aim like a family without deriving from it. Indices count over the
// run's team (0-5) then its bench (6-9); the hovered creature's own index is
// skipped unless it sits on the shelf ("shop").

#include <string>
#include <string_view>

#include "game/model/ability.h"

namespace kelvari {

class MonsterInstance;
class RunAccess;

// Team slots followed by bench slots.
inline constexpr int HIGHLIGHT_BOARD_SIZE = 10;

// The creature at a highlight index; nullptr for an empty slot or an index
// outside the team and bench.
const MonsterInstance* board_entry(const RunAccess& run, int index);

// From a team slot only: the occupied team slots in `dir` are hard.
SynergyIndices synergy_in_direction(const RunAccess& run_data, std::string_view my_zone, int my_slot_index,
                                    TargetDir dir);

// Creatures of the type ("" for any): hard when both are on the team and
// adjacent, soft otherwise. With `include_self` the hovered creature's own
// index is hard on the team and soft on the bench.
SynergyIndices synergy_typed_neighbours(const MonsterInstance& me, const RunAccess& run_data, std::string_view my_zone,
                                        int my_slot_index, std::string_view type_id, bool include_self);

// Creatures of the type ("" for any): hard when both are on the team and the
// creature sits in `dir`; otherwise soft, but only when a type is named.
SynergyIndices synergy_typed_in_direction(const RunAccess& run_data, std::string_view my_zone, int my_slot_index,
                                          std::string_view type_id, TargetDir dir);

// Creatures of the type anywhere: hard when both are on the team, soft
// otherwise (the hovered creature on the bench or shelf, or the creature on
// the bench).
SynergyIndices synergy_typed_team(const RunAccess& run_data, std::string_view my_zone, int my_slot_index,
                                  std::string_view type_id);

}  // namespace kelvari
