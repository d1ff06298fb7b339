/*
 * Turns run results and season ends into changes of tier, sub-rank, stars and ranked rating on the
 * profile passed in. Tier comparisons, the nerf scale and the star steps all rest on a tier's
 * position in the ladder, where an unknown id gives -1 and has to be handled before it serves as
 * an index. The star and season changes each write to the profile directly and return a map of old
 * and new values, so the caller can report the move after the old rank is gone.
 */
#include "game/profile/rank_system.h"

#include <algorithm>
#include <cmath>

namespace kelvari {

int RankSystem::tier_index(std::string_view tier_id) {
  for (size_t i = 0; i < TIER_ORDER.size(); ++i)
    if (TIER_ORDER[i] == tier_id) return static_cast<int>(i);
  return -1;
}

bool RankSystem::tier_at_least(std::string_view tier_id, std::string_view min_tier_id) {
  const int have = tier_index(tier_id);
  const int need = tier_index(min_tier_id);
  return have >= 0 && need >= 0 && have >= need;
}

bool RankSystem::is_master(const UserData* user) { return user != nullptr && user->rank_tier == MASTER_TIER; }

double RankSystem::nerf_scale_for_tier(std::string_view tier_id) {
  const int index = tier_index(tier_id);
  if (index < 0) return 1.0;
  // Diamond sits at index 4, so gold at index 2 gives 1 - 2/4 = 0.5. Master at index 5 would give
  // -0.25, which the clamp below lifts to 0.
  const double scale = 1.0 - static_cast<double>(index) / tier_index(NERF_FLOOR_TIER);
  return std::clamp(scale, 0.0, 1.0);
}

// Sub-ranks count down as a player climbs, from 8 on entering a tier to 1 just below the next.
// Only one of the two loops can run for a given delta, and both leave 0 to 4 stars. With +12,
// bronze 1 with 3 stars has 15 to spend: silver 8, silver 7, then silver 6 with 0 stars.
Dict RankSystem::apply_star_delta(UserData& user, int delta) {
  Dict change{{"old_tier", user.rank_tier}, {"old_sub", user.rank_sub}, {"old_stars", user.rank_stars},
              {"new_tier", user.rank_tier}, {"new_sub", user.rank_sub}, {"new_stars", user.rank_stars},
              {"promoted", false},          {"demoted", false},         {"promoted_to_master", false},
              {"delta_stars", delta}};
  const int old_index = tier_index(user.rank_tier);
  // Off the ladder there is no next or previous tier to step to; the
  // settlement only adopts ladder tiers, so such a profile was edited by hand.
  if (user.rank_tier == MASTER_TIER || old_index < 0) return change;

  const int old_sub = user.rank_sub;
  int stars = user.rank_stars + delta;
  while (stars >= STARS_PER_PROMOTE) {
    stars -= STARS_PER_PROMOTE;
    if (user.rank_sub - 1 >= SUB_RANK_MIN) {
      --user.rank_sub;
      continue;
    }
    // Stays inside the ladder: a master profile returned early, and reaching master leaves the
    // loop.
    const int next = tier_index(user.rank_tier) + 1;
    if (TIER_ORDER[next] == MASTER_TIER) {
      // Surplus stars do not carry into master: it has no stars to hold them.
      user.rank_tier = std::string(MASTER_TIER);
      user.rank_sub = 0;
      stars = 0;
      change["promoted_to_master"] = true;
      break;
    }
    user.rank_tier = std::string(TIER_ORDER[next]);
    user.rank_sub = SUB_RANK_MAX;
  }
  while (stars < 0) {
    // The bottom of the ladder absorbs the rest of the loss: bronze 8 with 1 star and a delta of
    // -4 ends at 0 stars, while "delta_stars" still reports -4. This stop also keeps the tier step
    // below from reaching index -1.
    if (user.rank_tier == TIER_ORDER.front() && user.rank_sub >= SUB_RANK_MAX) {
      stars = 0;
      break;
    }
    // A demotion borrows five stars from the rank below: gold 8 with 1 star and a delta of -3 goes
    // to -2, then lands on silver 1 with 3 stars.
    stars += STARS_PER_PROMOTE;
    if (user.rank_sub + 1 <= SUB_RANK_MAX) {
      ++user.rank_sub;
      continue;
    }
    user.rank_tier = std::string(TIER_ORDER[tier_index(user.rank_tier) - 1]);
    user.rank_sub = SUB_RANK_MIN;
  }
  user.rank_stars = stars;

  change["new_tier"] = user.rank_tier;
  change["new_sub"] = user.rank_sub;
  change["new_stars"] = user.rank_stars;
  const int new_index = tier_index(user.rank_tier);
  if (new_index != old_index) {
    change["promoted"] = new_index > old_index;
    change["demoted"] = new_index < old_index;
  } else {
    // Within one tier the lower sub-rank is the better one, so a drop in the number is a
    // promotion.
    change["promoted"] = user.rank_sub < old_sub;
    change["demoted"] = user.rank_sub > old_sub;
  }
  return change;
}

int RankSystem::season_reset_mmr(int old_mmr) {
  // A quarter of the distance from 1000 survives, on either side: 1800 becomes 1200 and 600
  // becomes 900.
  const double kept = std::round((static_cast<double>(old_mmr) - SEASON_MMR_BASELINE) * SEASON_MMR_RETENTION);
  return std::max(0, SEASON_MMR_BASELINE + static_cast<int>(kept));
}

Dict RankSystem::apply_season_reset(UserData& user) {
  // Has to be read before the rank is overwritten. A profile already at bronze 8 is not reported
  // as demoted, even if it loses stars.
  const bool was_floor = user.rank_tier == SEASON_RESET_TIER && user.rank_sub == SEASON_RESET_SUB;
  Dict reset{{"old_tier", user.rank_tier},
             {"old_sub", user.rank_sub},
             {"old_stars", user.rank_stars},
             {"old_mmr", user.ranked_mmr}};
  user.rank_tier = std::string(SEASON_RESET_TIER);
  user.rank_sub = SEASON_RESET_SUB;
  user.rank_stars = 0;
  user.ranked_mmr = season_reset_mmr(user.ranked_mmr);
  user.master_leaderboard_position = 0;
  reset["new_tier"] = user.rank_tier;
  reset["new_sub"] = user.rank_sub;
  reset["new_stars"] = user.rank_stars;
  reset["new_mmr"] = user.ranked_mmr;
  reset["promoted"] = false;
  reset["demoted"] = !was_floor;
  reset["promoted_to_master"] = false;
  reset["delta_stars"] = 0;
  reset["is_season_reset"] = true;
  return reset;
}

}  // namespace kelvari
