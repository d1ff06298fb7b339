#pragma once
// The bundle ladder's rules written as filters on the server's pool
// collections: one clause per rule, every text a quoted literal with its quotes
// and backslashes escaped, numbers written whole.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "game/online/opponent_ladder.h"

namespace kelvari {
class RunData;
}

namespace kelvari::online::live {

enum class VersionMode { ANY, EXACT, LIVE, FLOOR };

struct Walk {
  std::vector<VersionMode> bot_roll;
  std::vector<VersionMode> humans;
  std::vector<VersionMode> last_resort;
};

// One draw's time: every query of the draw fits in it, and the first transport failure ends the draw.
struct Budget {
  int64_t end_ms = 0;
  bool stopped = false;
};

std::vector<Walk> patch_parity_walks(PatchParity parity);
std::string version_clause(VersionMode mode);

std::string round_clause(int round);
std::string lower_mmr_clause(int64_t mmr);
std::string window_clause(int64_t mmr, int64_t half_width);
std::string not_player_clause(const std::string& user_id);
std::string humans_clause();
std::string bots_clause();
std::string not_quarantined_clause();
// "" for players who meet masters anyway.
std::string tier_clause(const std::string& player_tier);
// "" for an endless run.
std::string endless_clause(const RunData* run);
// "" without a run.
std::string set_clause(const RunData* run);
// The endless clause, then the set clause.
std::vector<std::string> pool_clauses(const RunData* run, bool with_set = true);
// "" for a run that faced no human.
std::string faced_strict_clause(const RunData& run);
std::string faced_relaxed_clause(const RunData& run);

// The clauses that are not empty, joined by &&.
std::string all_of(const std::vector<std::string>& clauses);

}  // namespace kelvari::online::live
