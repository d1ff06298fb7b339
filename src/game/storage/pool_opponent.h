#pragma once
// The opponent run of a cloud pool row (its "team_data" beside the row's own
// fields), the team data a run uploads, and the player's own board as an
// opponent. The device builds the round's opponent with these and the server
// builds the same opponent with them when it fights a ranked battle again, so
// both sides meet the very same board.

#include <memory>
#include <string>

#include "engine/core/dict.h"

namespace kelvari {
class RunData;
}

namespace kelvari::pool {

// The opponent for `round_num` from a row's team data, bounded before anything is read: it never fails, and
// what it cannot keep (unknown species, over-long texts, deep nesting, numbers that are not finite) is dropped.
std::shared_ptr<RunData> convert_dict_to_rundata(const Dict& entry, int round_num);

// The run's team data as an uploaded row carries it.
Dict team_data_of(const RunData& run);

// The opponent of a pool row with the given display name, with its match fields; nothing when the row has no
// team data to build from.
std::shared_ptr<RunData> enemy_from_item(const Dict& item, int target_round, bool mmr_is_ranked,
                                         const std::string& display_name);

// A copy of the player's own board as the opponent; nothing without a run or a creature on its team.
std::shared_ptr<RunData> self_clone(const RunData* run, int target_round, const std::string& display_name);

}  // namespace kelvari::pool
