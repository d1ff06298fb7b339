#pragma once
// The player's profile: ratings, rank, counters, collection marks, unlocks,
// trainer memory, match history and season bookkeeping. It travels and is
// stored as one JSON object of 24 keys in a fixed order; every loader goes
// through `from_dictionary`, which takes whatever the backend or a file holds
// without trusting its shape or size.

#include <string>
#include <string_view>

#include "engine/core/dict.h"

namespace kelvari {

struct UserData {
  static constexpr int MATCH_HISTORY_MAX = 10;
  static constexpr int SETTLED_RUN_IDS_MAX = 20;
  static constexpr int TRAINER_OFFER_MEMORY = 2;
  static constexpr int DEFAULT_MMR = 1000;

  int mmr = DEFAULT_MMR;
  int ranked_mmr = DEFAULT_MMR;
  int games_played = 0;
  int runs_won = 0;
  std::string display_name;
  int trainer_offers_shown = 0;
  std::string rank_tier = "bronze";
  int rank_sub = 8;
  int rank_stars = 0;
  // Held in memory only: the backend answers it afresh after every load.
  int master_leaderboard_position = 0;
  // Flag name -> true.
  Dict tutorial_flags = Dict::object();
  // Base species id -> {"won", "lv3", "shiny"}.
  Dict dex_achievements = Dict::object();
  // Mythical species or trinket id -> true.
  Dict encountered_mythicals = Dict::object();
  // Trainer id -> {"won", "played"}.
  Dict trainer_run_stats = Dict::object();
  // "casual" / "ranked" -> offers, oldest first, each a list of trainer ids.
  Dict recent_trainer_offers = default_trainer_offers();
  // Trainer id -> true.
  Dict trainer_freshness_baseline = Dict::object();
  // Oldest first.
  Dict settled_run_ids = Dict::array();
  // Newest first.
  Dict match_history = Dict::array();
  int season_number = 0;
  // Skin id -> true; a key counts whatever its value.
  Dict unlocked_badge_cases = Dict::object();
  Dict unseen_badge_cases = Dict::object();
  Dict announced_badge_cases = Dict::object();
  std::string equipped_badge_case;
  Dict pending_season_recap = Dict::object();
  // Season number in decimal -> tier id.
  Dict season_tier_history = Dict::object();

  static Dict default_trainer_offers();
  static UserData create_new() { return UserData{}; }
  // A new profile from a stored map: absent keys and values of the wrong kind
  // take the default (an absent "trainer_offers_shown" takes "games_played"),
  // lists are cut to their caps and nested values pass the bounded copy.
  static UserData from_dictionary(const Dict& data);
  Dict to_dictionary() const;

  // Set-like maps: a flag, mythical or baseline entry counts when true.
  static bool flag_set(const Dict& flags, std::string_view key);
  // The dex mark of a base species, all false when absent.
  static Dict empty_dex_mark();
  static Dict empty_trainer_stats();
};

bool operator==(const UserData& a, const UserData& b);

}  // namespace kelvari
