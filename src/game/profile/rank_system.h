#pragma once
// The static rules of the ranked ladder: tier order, how stars step a profile
// through sub-ranks and tiers, how strongly opponents are weakened per tier,
// and how a season reset rewrites rank and ranked rating. Never instantiated;
// it changes the rank fields of the profile it is given.

#include <array>
#include <string_view>

#include "engine/core/dict.h"
#include "game/profile/user_data.h"

namespace kelvari {

class RankSystem {
 public:
  RankSystem() = delete;

  static constexpr std::array<std::string_view, 6> TIER_ORDER = {"bronze",   "silver",  "gold",
                                                                 "platinum", "diamond", "master"};
  static constexpr int SUB_RANK_MIN = 1;
  static constexpr int SUB_RANK_MAX = 8;
  static constexpr int STARS_PER_PROMOTE = 5;
  static constexpr int STARS_MAX = STARS_PER_PROMOTE - 1;
  static constexpr std::string_view NERF_FLOOR_TIER = "diamond";
  static constexpr std::string_view MASTER_TIER = "master";
  static constexpr std::string_view SEASON_RESET_TIER = "bronze";
  static constexpr int SEASON_RESET_SUB = 8;
  static constexpr double SEASON_MMR_RETENTION = 0.25;
  static constexpr int SEASON_MMR_BASELINE = 1000;

  // Position in TIER_ORDER, -1 for an unknown id.
  static int tier_index(std::string_view tier_id);
  // False when either id is unknown.
  static bool tier_at_least(std::string_view tier_id, std::string_view min_tier_id);
  static bool is_master(const UserData* user);
  // 1.0 at bronze down to 0.0 at diamond and above; 1.0 for an unknown id.
  static double nerf_scale_for_tier(std::string_view tier_id);
  static int star_delta_for_wins(int total_wins) { return total_wins - 5; }
  // Steps the rank by `delta` stars and returns the rank change. A master
  // profile, and one whose tier is not on the ladder, stays where it is.
  static Dict apply_star_delta(UserData& user, int delta);
  static int season_reset_mmr(int old_mmr);
  static Dict apply_season_reset(UserData& user);
};

}  // namespace kelvari
