#pragma once
// The opponent ladder over downloaded bundle rows: for one round of a run it
// walks rungs from the best kind of opponent (a human near the player's MMR, of
// the client's own balance version, not met yet) down to the last resort
// (bots), and gives the first rung's rows as at most five shuffled candidates.
// The generator is seeded from the run on every call, so the same run, round
// and match salt always give the same candidates in the same order.
//
// Rows are read in place: the bundle's rows are never copied or changed here.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/core/dict.h"
#include "engine/core/random.h"

namespace kelvari {
class RunData;
}

namespace kelvari::online {

// How rows of other balance versions are let in.
enum class PatchParity { PER_RUNG, WHOLE_LADDER, NERF_FLOOR };

// Row keys a draw has passed over; shared by every ladder call of one draw.
using ExcludedKeys = std::shared_ptr<std::unordered_set<std::string>>;

struct LadderPools {
  std::vector<const Dict*> casual;
  std::vector<const Dict*> ranked;
  // The same rows by round, in the same order: a draw makes many ladder calls over one set of pools (eight
  // per round, and endless draws widen over every round), so it indexes them once.
  std::unordered_map<int64_t, std::vector<const Dict*>> casual_by_round;
  std::unordered_map<int64_t, std::vector<const Dict*>> ranked_by_round;
  bool indexed = false;
  void index_by_round();
};

struct LadderContext {
  int64_t balance_version = 0;
  std::string user_id;
  int64_t player_mmr = 1000;
  std::string player_tier = "bronze";
  int64_t runs_won = 0;
  ExcludedKeys exclude_keys = std::make_shared<std::unordered_set<std::string>>();
  std::optional<PatchParity> patch_parity;  // the ladder's default when unset
  Dict target = Dict::object();             // {"kind", "mmr"} of the ranked slate, or empty
};

struct LadderResult {
  std::string rung;                // "" when nothing was found
  std::vector<const Dict*> items;  // at most MATCH_CANDIDATES
  std::string pool;                // "casual" or "ranked": where the rows came from
};

class OpponentLadder {
 public:
  static constexpr size_t MATCH_CANDIDATES = 5;
  static constexpr size_t MIN_ROWS_PER_ROUND = 1;
  static constexpr double NEW_PLAYER_BOT_CHANCE = 0.3;
  static constexpr int NEW_PLAYER_MAX_WINS = 7;
  static constexpr int CURATED_BOT_ROUNDS = 3;
  static constexpr int64_t BALANCE_VERSION = 28;
  static constexpr PatchParity PATCH_PARITY = PatchParity::NERF_FLOOR;
  static constexpr int64_t PATCH_PARITY_FLOOR_VERSION = 27;
  static constexpr int64_t LEGACY_STARTER_MAX_VERSION = 14;
  static constexpr bool PER_RUN_REMATCH = true;
  static constexpr size_t MAX_MATCHES_PER_PLAYER = 2;
  static constexpr std::string_view BOT_PREFIX = "bot_";

  OpponentLadder() = delete;

  static LadderResult pick_candidates(const LadderPools& pools, int target_round, const RunData* run,
                                      const LadderContext& ctx);

  // The object rows of at most `balance_version`, in order.
  static std::vector<const Dict*> usable_rows(const std::vector<const Dict*>& rows, int64_t balance_version);

  // --- Row tests. ---
  static std::string _row_key(const Dict& row);
  static bool _is_bot(const Dict& row);
  static bool _is_bot_id(std::string_view user_id);
  static bool _row_in_set(const Dict& row, std::string_view set_id);
  static bool _not_faced_strict(const Dict& row, const RunData& run);
  static bool _not_faced_relaxed(const Dict& row, const RunData& run);
  static bool _has_faced_humans(const RunData& run);
  // The bot chance of a casual run: the scripted first run meets bots early, new players now and then.
  static double casual_bot_chance(const RunData& run, int64_t runs_won);

  // Rows of the exact balance version first, a seeded shuffle, then (with `near_mmr` at 0 or more) the rows
  // nearest that MMR; at most MATCH_CANDIDATES. Nothing for no rows, and then nothing is drawn.
  static std::optional<LadderResult> _take(std::string name, const std::vector<const Dict*>& rows,
                                           int64_t balance_version, std::string pool, Pcg32& rng,
                                           int64_t near_mmr = -1);

  // Row fields with their defaults.
  static int64_t row_round(const Dict& row);
  static int64_t row_mmr(const Dict& row);
  static int64_t row_version(const Dict& row);
  static std::string row_text(const Dict& row, std::string_view key);
};

}  // namespace kelvari::online
