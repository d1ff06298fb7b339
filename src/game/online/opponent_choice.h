#pragma once
// From candidate rows to the round's opponent: the counter-weighted choice
// among candidates (boards built to beat the player's kind of team are drawn
// less often), the test that a row names only content this build has, the
// opponent run made from a row's team data, the player's own board as the last
// resort, and the faced records the rematch guard reads.

#include <memory>
#include <string>
#include <vector>

#include "engine/core/dict.h"

namespace kelvari {
class RunData;
}

namespace kelvari::online::matchmaking {

inline constexpr double COUNTER_BASE_DIRGEFIN = 8.0;
inline constexpr double COUNTER_PER_EXTRA_DIRGEFIN = 0.75;
inline constexpr double COUNTER_BASE_CELESTIA = 6.0;
inline constexpr double COUNTER_PER_EXTRA_CELESTIA = 0.5;
inline constexpr double COUNTER_BASE_REAPRA = 4.0;
inline constexpr double COUNTER_REAPRA_LV4_BONUS = 1.5;
inline constexpr double COUNTER_SHINY_BONUS = 1.0;
inline constexpr double COUNTER_AVOIDANCE = 1.0;
inline constexpr int TEAM_SLOTS = 6;
inline constexpr const char* DEFAULT_TRAINER = "youngster_m";
// Fewest other names the profile page must give before its names are used.
inline constexpr size_t DISPLAY_NAME_POOL_MIN = 5;

// What of the player's team the counter species feed on.
struct Exposure {
  int commons = 0;  // creatures of tier-1 species
  int ongoing = 0;  // creatures whose ability acts in the ongoing pass
};
Exposure exposure_of(const RunData& run);

// The penalty of a candidate row against that exposure.
double counter_penalty(const Dict& row, const Exposure& exposure);

// The index of the candidate taken; the roll comes from the run's "candidate" generator of its current round.
size_t pick_candidate(const std::vector<const Dict*>& items, const RunData* run);

// True when the team data names only species, trainers and trinkets this build has.
bool row_reconstructs_fully(const Dict& team_data);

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

// Writes the faced records of `enemy` into the player's run (bots and nameless boards only get the MMR sample).
void record_faced_opponent(RunData* run, const RunData* enemy);

// A name from the pool other than `own`, when it has enough of them; "" otherwise.
std::string name_from_pool(const std::vector<std::string>& pool, const std::string& own);

}  // namespace kelvari::online::matchmaking
