#pragma once
// From candidate rows to the round's opponent: the counter-weighted choice
// among candidates (boards built to beat the player's kind of team are drawn
// less often), the test that a row names only content this build has, the
// opponent runs of pool rows (built in the storage layer, which the server
// shares), and the faced records the rematch guard reads.

#include <memory>
#include <string>
#include <vector>

#include "engine/core/dict.h"
#include "game/storage/pool_opponent.h"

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

// The opponent runs of pool rows, built as the server builds them when it fights a battle again.
using pool::convert_dict_to_rundata;
using pool::enemy_from_item;
using pool::self_clone;
using pool::team_data_of;

// Writes the faced records of `enemy` into the player's run (bots and nameless boards only get the MMR sample).
void record_faced_opponent(RunData* run, const RunData* enemy);

// A name from the pool other than `own`, when it has enough of them; "" otherwise.
std::string name_from_pool(const std::vector<std::string>& pool, const std::string& own);

}  // namespace kelvari::online::matchmaking
