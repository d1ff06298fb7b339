/*
 * Applies the outcome of a finished run to a profile: counters, collection marks, rating, rank and
 * unlocked badge cases, and rolls the profile over when seasons have ended. A record's values are
 * merged first, then the rewards that depend on them are granted, and finally the run is entered
 * in the history and marked as settled. When the server has settled the rank, the counters, ranked
 * standing and history are left as they are, while the rest still applies. Every unlock passes
 * through one method, so a badge case is reported as new only once.
 */
#include "game/profile/profile_rules.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "game/profile/rank_system.h"
#include "game/database/game_database.h"

namespace kelvari {

namespace {

// Opponent ratings from 0 up to and including this value count toward the average; others are
// skipped.
constexpr int MAX_RANKED_SAMPLE_MMR = 6000;

// Rating plus a change from a record, floored at 0 and kept inside an int.
int add_floored(int value, int64_t change) {
  // A rating of 10 with a change of -25 ends at 0, not -15. Callers therefore work out the applied
  // change from the two ratings instead of trusting the requested one.
  const int64_t sum = static_cast<int64_t>(value) + change;
  return static_cast<int>(std::clamp<int64_t>(sum, 0, std::numeric_limits<int>::max()));
}

// Unlike add_floored this has no floor at 0; it only keeps the result inside an int.
int add_counter(int value, int64_t delta) {
  const int64_t sum = static_cast<int64_t>(value) + delta;
  return static_cast<int>(std::clamp<int64_t>(sum, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// A nested record value, or an empty one when it has the wrong kind.
Dict object_at(const Dict& d, std::string_view key) { return dict_object(d, key); }
Dict array_at(const Dict& d, std::string_view key) { return dict_array(d, key); }

void append_unique(std::vector<std::string>& list, const std::string& id) {
  if (std::find(list.begin(), list.end(), id) == list.end()) list.push_back(id);
}

}  // namespace

// The undo data is not part of this dictionary.
Dict RecordApplication::to_dictionary() const {
  return Dict{{"rank_change", rank_change},
              {"earned_skins", earned_skins},
              {"completion_skins", completion_skins},
              {"applied_mmr_change", applied_mmr_change}};
}

// Turns the average rating of the opponents into the number of wins at which the rating stays put.
// With no usable sample the player's own rating stands in, which makes e 0.5 and base exactly
// PARITY_WIN_TARGET.
double ProfileRules::expected_ranked_wins(int ranked_mmr, std::string_view tier,
                                          const std::vector<int64_t>& faced_mmrs) {
  double sum = 0.0;
  int samples = 0;
  for (int64_t mmr : faced_mmrs) {
    if (mmr < 0 || mmr > MAX_RANKED_SAMPLE_MMR) continue;
    sum += static_cast<double>(mmr);
    ++samples;
  }
  const double average = samples > 0 ? sum / samples : static_cast<double>(ranked_mmr);
  // The usual Elo expectation: a field stronger by one ELO_DIVISOR gives 1 / 11, about 0.09, and
  // one weaker by the same amount gives about 0.91.
  const double e = 1.0 / (1.0 + std::pow(10.0, (average - ranked_mmr) / ELO_DIVISOR));
  // Divides the tanh argument below, so SOFT_WIN_CEILING must stay above PARITY_WIN_TARGET. The
  // headroom cancels out of the slope at e = 0.5, leaving 2 * PARITY_WIN_TARGET on both sides.
  const double headroom = SOFT_WIN_CEILING - PARITY_WIN_TARGET;
  // Two pieces that meet at parity with the same slope; the upper one levels
  // off toward the soft ceiling, so farming a weak field pays less and less.
  const double base = e <= 0.5
                          ? 2.0 * PARITY_WIN_TARGET * e
                          : PARITY_WIN_TARGET + headroom * std::tanh(2.0 * PARITY_WIN_TARGET * (e - 0.5) / headroom);
  const double expected = base + NERF_PARITY_WIN_BONUS * RankSystem::nerf_scale_for_tier(tier);
  return std::clamp(expected, 0.0, WINS_FOR_PARITY);
}

int ProfileRules::ranked_mmr_change(int ranked_mmr, std::string_view tier, const std::vector<int64_t>& faced_mmrs,
                                    int total_wins) {
  const double expected = expected_ranked_wins(ranked_mmr, tier, faced_mmrs);
  // Wins above the expectation raise the rating and wins below it lower it. Halves round away from
  // zero, so gains and losses are treated alike.
  return static_cast<int>(std::round((total_wins - expected) * MMR_MULTIPLIER));
}

// The record's deltas are added without consulting is_run_settled, so applying the same record
// twice counts it twice. A record that is not an object changes nothing and returns an empty
// result.
RecordApplication ProfileRules::apply_record_deltas(UserData& profile, const Dict& record, bool rank_settled_by_server,
                                                    const GameDatabase* db) {
  RecordApplication out;
  if (!record.is_object()) return out;

  if (!rank_settled_by_server) {
    const Dict counters = object_at(record, "counters");
    profile.games_played = add_counter(profile.games_played, dict_int(counters, "games_played"));
    profile.runs_won = add_counter(profile.runs_won, dict_int(counters, "runs_won"));
  }

  const Dict deltas = object_at(record, "trainer_stats_delta");
  for (const auto& [trainer_id, delta] : deltas.items()) {
    if (!delta.is_object()) continue;
    Dict& stats = profile.trainer_run_stats[trainer_id];
    // A trainer without stats, or with a value of the wrong kind, starts from the empty stats
    // before the delta is added.
    if (!stats.is_object()) stats = UserData::empty_trainer_stats();
    stats["won"] = add_counter(dict_int32(stats, "won"), dict_int(delta, "won"));
    stats["played"] = add_counter(dict_int32(stats, "played"), dict_int(delta, "played"));
  }

  const Dict marks = object_at(record, "dex_marks");
  for (const auto& [species_id, mark] : marks.items()) {
    if (!mark.is_object()) continue;
    Dict& held = profile.dex_achievements[species_id];
    if (!held.is_object()) held = UserData::empty_dex_mark();
    // Marks are only ever switched on. A false or absent key in the record leaves an earlier
    // achievement standing.
    for (const char* key : {"won", "lv3", "shiny"})
      if (dict_bool(mark, key)) held[key] = true;
  }

  // These three are sets stored as objects with true as the value, so an id seen before is simply
  // written again.
  for (const Dict& id : array_at(record, "mythicals_seen"))
    if (id.is_string()) profile.encountered_mythicals[id.get<std::string>()] = true;
  for (const Dict& flag : array_at(record, "tutorial_flags"))
    if (flag.is_string()) profile.tutorial_flags[flag.get<std::string>()] = true;
  for (const Dict& id : array_at(record, "announced_badge_cases"))
    if (id.is_string()) profile.announced_badge_cases[id.get<std::string>()] = true;

  const bool is_ranked = dict_bool(record, "is_ranked");
  // old_mmr comes from whichever rating the run counts for. The change is entered as 0 and filled
  // in below, and it stays 0 where no rating is touched.
  out.undo = Dict{
      {"is_ranked", is_ranked}, {"old_mmr", is_ranked ? profile.ranked_mmr : profile.mmr}, {"applied_mmr_change", 0}};
  if (is_ranked) {
    if (rank_settled_by_server) {
      out.earned_skins = grant_season_rewards(profile, db, profile.season_number, profile.rank_tier);
    } else {
      // A record without a season number counts toward the profile's current season.
      const int season = dict_int32(record, "season_number", profile.season_number);
      if (season < profile.season_number) {
        // The run belongs to a season that has closed since: it can still lift
        // that season's standing and rewards, but no longer the live rank.
        raise_season_tier_history(profile, season, dict_str(object_at(record, "rank_after"), "tier"));
        // Read back after the raise, because the history may already hold a better tier than this
        // run reached, and the rewards go by the better one.
        const std::string recorded = dict_str(profile.season_tier_history, std::to_string(season));
        out.earned_skins = grant_season_rewards(profile, db, season, recorded);
      } else {
        const int old_mmr = profile.ranked_mmr;
        profile.ranked_mmr = add_floored(old_mmr, dict_int(record, "mmr_change"));
        out.applied_mmr_change = profile.ranked_mmr - old_mmr;
        // The old rank has to be saved before apply_star_delta works on the profile.
        out.undo["old_tier"] = profile.rank_tier;
        out.undo["old_sub"] = profile.rank_sub;
        out.undo["old_stars"] = profile.rank_stars;
        Dict change = RankSystem::apply_star_delta(profile, dict_int32(record, "star_delta"));
        change["old_mmr"] = old_mmr;
        change["new_mmr"] = profile.ranked_mmr;
        out.rank_change = std::move(change);
        // Uses the tier after the stars were applied, so a promotion earned by this very run
        // already counts.
        out.earned_skins = grant_season_rewards(profile, db, profile.season_number, profile.rank_tier);
      }
    }
    profile.tutorial_flags[std::string(PLAYED_RANKED_RUN_FLAG)] = true;
  } else {
    const int old_mmr = profile.mmr;
    profile.mmr = add_floored(old_mmr, dict_int(record, "mmr_change"));
    out.applied_mmr_change = profile.mmr - old_mmr;
  }
  out.undo["applied_mmr_change"] = out.applied_mmr_change;

  // Has to follow the merging of the dex marks, so that a set completed by this run is rewarded
  // now. An abandoned run keeps its marks but does not trigger the grant.
  if (dict_str(record, "outcome") != "abandoned") out.completion_skins = grant_completion_badge_cases(profile, db);

  if (!rank_settled_by_server) {
    push_match_entry(profile, object_at(record, "match_entry"));
    mark_run_settled(profile, dict_str(record, "run_id"));
  }
  return out;
}

// The newest entry goes to the front and the oldest drop off the end. An entry whose run id is
// already held is ignored, not updated; one without an id cannot be matched and is always added.
void ProfileRules::push_match_entry(UserData& profile, const Dict& entry) {
  if (!entry.is_object() || entry.empty()) return;
  const std::string run_id = dict_str(entry, "run_id");
  if (!run_id.empty())
    for (const Dict& held : profile.match_history)
      if (dict_str(held, "run_id") == run_id) return;
  profile.match_history.insert(profile.match_history.begin(), entry);
  while (static_cast<int>(profile.match_history.size()) > UserData::MATCH_HISTORY_MAX)
    profile.match_history.erase(profile.match_history.end() - 1);
}

// New ids go to the back and the oldest leave from the front, the reverse of the match history. An
// id pushed out this way reads as not settled again.
void ProfileRules::mark_run_settled(UserData& profile, const std::string& run_id) {
  if (run_id.empty() || is_run_settled(profile, run_id)) return;
  profile.settled_run_ids.push_back(run_id);
  while (static_cast<int>(profile.settled_run_ids.size()) > UserData::SETTLED_RUN_IDS_MAX)
    profile.settled_run_ids.erase(profile.settled_run_ids.begin());
}

bool ProfileRules::is_run_settled(const UserData& profile, std::string_view run_id) {
  if (run_id.empty()) return false;
  for (const Dict& id : profile.settled_run_ids)
    if (id.is_string() && id.get<std::string>() == run_id) return true;
  return false;
}

// An empty id counts as unlocked, which keeps unlock_badge_case from ever storing one. Default
// badge cases are recognised through the database and need no entry in the profile; without a
// database only stored unlocks count.
bool ProfileRules::is_badge_case_unlocked(const UserData& profile, const GameDatabase* db, std::string_view skin_id) {
  if (skin_id.empty()) return true;
  if (db != nullptr)
    if (const auto skin = db->get_badge_case_by_id(skin_id); skin && skin->is_default) return true;
  return dict_has(profile.unlocked_badge_cases, skin_id);
}

// True means newly unlocked, which is what the grant methods report. The id also goes into the
// unseen set.
bool ProfileRules::unlock_badge_case(UserData& profile, const GameDatabase* db, std::string_view skin_id) {
  if (skin_id.empty() || is_badge_case_unlocked(profile, db, skin_id)) return false;
  profile.unlocked_badge_cases[std::string(skin_id)] = true;
  profile.unseen_badge_cases[std::string(skin_id)] = true;
  return true;
}

// The season must match exactly, while the tier may be higher than the reward asks for. An unknown
// tier grants nothing.
std::vector<std::string> ProfileRules::grant_season_rewards(UserData& profile, const GameDatabase* db, int season,
                                                            std::string_view tier) {
  std::vector<std::string> granted;
  if (RankSystem::tier_index(tier) < 0) return granted;
  for (const SeasonReward& reward : SEASON_REWARDS) {
    if (reward.season != season || !RankSystem::tier_at_least(tier, reward.min_tier)) continue;
    if (unlock_badge_case(profile, db, reward.skin_id)) granted.emplace_back(reward.skin_id);
  }
  return granted;
}

bool ProfileRules::is_dex_set_complete(const UserData& profile, const GameDatabase* db, std::string_view set_id) {
  if (set_id.empty() || db == nullptr) return false;
  const auto species = db->get_dex_species_for_set(set_id);
  // Without this, a set with no species would pass the loop below and count as complete.
  if (species.empty()) return false;
  for (const auto& s : species) {
    // Marks are looked up under the base species, so several forms of one species share a single
    // mark.
    const Dict* mark = dict_get(profile.dex_achievements, db->get_base_species_id(s->id));
    if (mark == nullptr || !dict_bool(*mark, "won") || !dict_bool(*mark, "lv3") || !dict_bool(*mark, "shiny"))
      return false;
  }
  return true;
}

std::vector<std::string> ProfileRules::grant_completion_badge_cases(UserData& profile, const GameDatabase* db) {
  std::vector<std::string> granted;
  for (const CompletionReward& reward : COMPLETION_REWARDS)
    if (is_dex_set_complete(profile, db, reward.set_id) && unlock_badge_case(profile, db, reward.skin_id))
      append_unique(granted, std::string(reward.skin_id));
  return granted;
}

// A season's recorded tier only goes up; an equal, lower or unknown tier leaves it alone.
void ProfileRules::raise_season_tier_history(UserData& profile, int season, std::string_view tier) {
  const int index = RankSystem::tier_index(tier);
  if (index < 0) return;
  const std::string key = std::to_string(season);
  if (RankSystem::tier_index(dict_str(profile.season_tier_history, key)) >= index) return;
  profile.season_tier_history[key] = std::string(tier);
}

// Going from stored 3 to live 5 ends seasons 3 and 4, so two resets run and the recap says 3 ended
// and 5 began. A live season equal to or behind the stored one changes nothing.
SeasonCatchUp ProfileRules::catch_up_seasons(UserData& profile, int stored, int live) {
  SeasonCatchUp out;
  if (live <= stored) return out;
  out.changed = true;
  if (stored == 0 && profile.games_played == 0) {
    // A profile that never played has nothing to reset: it simply joins.
    profile.season_number = live;
    return out;
  }
  const int64_t span = static_cast<int64_t>(live) - stored;
  // The number of resets is capped, so a very large gap cannot run the loop for every season. The
  // sum is made in 64 bits so that it cannot overflow an int.
  const int last_ended =
      static_cast<int>(std::min<int64_t>(live, static_cast<int64_t>(stored) + MAX_SEASON_CATCHUP_RESETS));
  for (int season = stored; season < last_ended; ++season) {
    const std::string key = std::to_string(season);
    // The tier is noted before the reset changes the rank, and a tier already recorded for that
    // season is kept.
    if (!dict_has(profile.season_tier_history, key)) profile.season_tier_history[key] = profile.rank_tier;
    Dict reset = RankSystem::apply_season_reset(profile);
    if (out.recap.empty()) {
      out.recap = std::move(reset);
    } else {
      // The first reset supplies the whole recap; later ones replace only the new values. The
      // player thus sees one step from the rank before the break to the final one.
      for (const char* field : {"new_tier", "new_sub", "new_stars", "new_mmr"}) out.recap[field] = reset[field];
    }
  }
  if (span > MAX_SEASON_CATCHUP_RESETS) {
    out.warning = "Season catch-up clamped: " + std::to_string(stored) + " -> " + std::to_string(live) + " is " +
                  std::to_string(span) + " seasons, capping at " + std::to_string(MAX_SEASON_CATCHUP_RESETS) +
                  " resets.";
  }
  // The profile moves to the live season even when the resets were capped, so the next call finds
  // nothing left to catch up.
  profile.season_number = live;
  out.recap["ended_season"] = stored;
  out.recap["new_season"] = live;
  return out;
}

}  // namespace kelvari
