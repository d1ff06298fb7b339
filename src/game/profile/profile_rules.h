#pragma once
// What a finished run does to a profile, and what time does to it: the rating
// rules, applying a run record (counters, trainer statistics, dex marks, rank,
// history), season rewards and completion rewards, and the season catch-up.
// It needs only the profile and the content database, so the game and the
// backend server rate a run alike.

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/dict.h"
#include "game/profile/user_data.h"

namespace kelvari {

class GameDatabase;

struct SeasonReward {
  int season;
  std::string_view skin_id;
  std::string_view min_tier;
};

struct CompletionReward {
  std::string_view set_id;
  std::string_view skin_id;
};

// What applying a record changed. `undo` holds what a refused settlement needs
// to take the rating and rank change back exactly: {"is_ranked", "old_mmr",
// "applied_mmr_change"} and, for a ranked record that moved the rank,
// "old_tier", "old_sub", "old_stars".
struct RecordApplication {
  Dict rank_change = Dict::object();
  std::vector<std::string> earned_skins;
  std::vector<std::string> completion_skins;
  int applied_mmr_change = 0;
  Dict undo = Dict::object();

  Dict to_dictionary() const;
};

// The outcome of bringing a profile's season up to the live one.
struct SeasonCatchUp {
  bool changed = false;
  Dict recap = Dict::object();  // empty when no season was reset
  std::string warning;          // set when the resets were capped
};

class ProfileRules {
 public:
  ProfileRules() = delete;

  static constexpr int TARGET_WINS = 5;
  static constexpr int MMR_MULTIPLIER = 20;
  static constexpr double ELO_DIVISOR = 400.0;
  static constexpr double PARITY_WIN_TARGET = 5.5;
  static constexpr double SOFT_WIN_CEILING = 8.3;
  static constexpr double NERF_PARITY_WIN_BONUS = 3.5;
  static constexpr double WINS_FOR_PARITY = 10.0;
  static constexpr int WINS_TO_WIN_RUN = 10;
  static constexpr int MAX_SEASON_CATCHUP_RESETS = 16;
  static constexpr std::string_view PLAYED_RANKED_RUN_FLAG = "played_ranked_run";

  static constexpr std::array<SeasonReward, 2> SEASON_REWARDS = {{
      {0, "musician", "gold"},
      {0, "rich_lady", "master"},
  }};
  static constexpr std::array<CompletionReward, 1> COMPLETION_REWARDS = {{{"starter", "lucky_girl"}}};

  // --- Rating. ---
  // The expected wins of a ranked run for a profile of `ranked_mmr` and `tier`
  // against the faced ratings (implausible samples left out).
  static double expected_ranked_wins(int ranked_mmr, std::string_view tier, const std::vector<int64_t>& faced_mmrs);
  static int ranked_mmr_change(int ranked_mmr, std::string_view tier, const std::vector<int64_t>& faced_mmrs,
                               int total_wins);
  static int casual_mmr_change(int total_wins) { return (total_wins - TARGET_WINS) * MMR_MULTIPLIER; }

  // --- Applying a record. ---
  // The record's effect on the profile in memory. With `rank_settled_by_server`
  // the backend has already counted the run and moved its rank: no counters,
  // no history entry, no settled mark, no ranked rating or star change.
  static RecordApplication apply_record_deltas(UserData& profile, const Dict& record, bool rank_settled_by_server,
                                               const GameDatabase* db);
  // Newest first, MATCH_HISTORY_MAX kept; an empty entry or a known run id is ignored.
  static void push_match_entry(UserData& profile, const Dict& entry);
  // Oldest first, SETTLED_RUN_IDS_MAX kept; an empty or known id is ignored.
  static void mark_run_settled(UserData& profile, const std::string& run_id);
  static bool is_run_settled(const UserData& profile, std::string_view run_id);

  // --- Badge cases and rewards. ---
  // Unlocked: "", a skin flagged default, or any id the profile holds.
  static bool is_badge_case_unlocked(const UserData& profile, const GameDatabase* db, std::string_view skin_id);
  // Marks a non-empty locked skin unlocked and unseen; false when nothing changed.
  static bool unlock_badge_case(UserData& profile, const GameDatabase* db, std::string_view skin_id);
  // The skins of `season` that `tier` reaches and that were not unlocked before.
  static std::vector<std::string> grant_season_rewards(UserData& profile, const GameDatabase* db, int season,
                                                       std::string_view tier);
  static bool is_dex_set_complete(const UserData& profile, const GameDatabase* db, std::string_view set_id);
  static std::vector<std::string> grant_completion_badge_cases(UserData& profile, const GameDatabase* db);
  // The season's recorded tier rises to `tier` (never falls); unknown tiers are ignored.
  static void raise_season_tier_history(UserData& profile, int season, std::string_view tier);

  // --- Seasons. ---
  // Brings a profile of season `stored` up to the `live` season: a brand-new
  // profile just joins it; otherwise one reset per ended season, at most
  // MAX_SEASON_CATCHUP_RESETS, recording each ended season's tier.
  static SeasonCatchUp catch_up_seasons(UserData& profile, int stored, int live);
};

}  // namespace kelvari
