// The profile's dictionary form and the ranked ladder's star and reset rules.

#include <gtest/gtest.h>

#include "game/profile/rank_system.h"
#include "game/profile/user_data.h"

namespace kelvari {
namespace {

// Checks how a profile is stored and read back, and how stars and season resets move it on the
// ranked ladder. This list fixes the names and the order of the stored keys, and both a filled and
// a new profile are held to it. The reading tests pass damaged or oversized dictionaries to
// from_dictionary and expect defaults or trimmed data instead of a failure. The ladder tests
// change a UserData in place and also check the returned change record.
const std::vector<std::string> PROFILE_KEYS = {"mmr",
                                               "ranked_mmr",
                                               "games_played",
                                               "trainer_offers_shown",
                                               "runs_won",
                                               "display_name",
                                               "rank_tier",
                                               "rank_sub",
                                               "rank_stars",
                                               "tutorial_flags",
                                               "dex_achievements",
                                               "encountered_mythicals",
                                               "trainer_run_stats",
                                               "recent_trainer_offers",
                                               "trainer_freshness_baseline",
                                               "settled_run_ids",
                                               "match_history",
                                               "season_number",
                                               "unlocked_badge_cases",
                                               "unseen_badge_cases",
                                               "announced_badge_cases",
                                               "equipped_badge_case",
                                               "pending_season_recap",
                                               "season_tier_history"};

// Collects the keys in iteration order, so comparing the result with a list checks the order as
// well as the names.
std::vector<std::string> keys_of(const Dict& d) {
  std::vector<std::string> keys;
  for (const auto& [k, v] : d.items()) keys.push_back(k);
  return keys;
}

// Sets a value for every stored key, plus the leaderboard position, which is not stored. A new
// stored field should be added here and to PROFILE_KEYS, or the round trip will not exercise it.
UserData busy_profile() {
  UserData u;
  u.mmr = 1234;
  u.ranked_mmr = 1567;
  u.games_played = 12;
  u.runs_won = 3;
  u.display_name = "Tamsin";
  // Differs from games_played on purpose: a missing count falls back to games_played, and equal
  // numbers would hide a count that was lost.
  u.trainer_offers_shown = 14;
  u.rank_tier = "gold";
  u.rank_sub = 3;
  u.rank_stars = 2;
  u.master_leaderboard_position = 12;
  u.tutorial_flags = {{"first_shop", true}};
  u.dex_achievements = {{"dribblet", {{"won", true}, {"lv3", false}, {"shiny", true}}}};
  u.encountered_mythicals = {{"myth", true}};
  u.trainer_run_stats = {{"gamer", {{"won", 1}, {"played", 4}}}};
  u.recent_trainer_offers = {{"casual", Dict::array({Dict::array({"a", "b"})})}, {"ranked", Dict::array()}};
  u.trainer_freshness_baseline = {{"lass", true}};
  u.settled_run_ids = Dict::array({"r1", "r2"});
  u.match_history = Dict::array({Dict{{"run_id", "r2"}, {"wins", 7}, {"team", Dict::array({Dict::object()})}}});
  u.season_number = 3;
  u.unlocked_badge_cases = {{"musician", true}};
  u.unseen_badge_cases = {{"musician", true}};
  u.announced_badge_cases = {{"musician", true}};
  u.equipped_badge_case = "musician";
  u.pending_season_recap = {{"ended_season", 2}, {"new_season", 3}};
  u.season_tier_history = {{"2", "gold"}};
  return u;
}

TEST(UserDataDictionary, RoundTripKeepsEveryKeyInOrderAndDropsThePosition) {
  const UserData written = busy_profile();
  const Dict d = written.to_dictionary();
  EXPECT_EQ(keys_of(d), PROFILE_KEYS);
  const UserData read = UserData::from_dictionary(d);
  // Comparing the dictionaries covers every stored key at once. The position is not among them, so
  // it is checked on its own and comes back as 0 instead of 12.
  EXPECT_EQ(read.to_dictionary(), d);
  EXPECT_EQ(read.master_leaderboard_position, 0);
  // A new profile writes every key too, so empty or default values are not left out.
  EXPECT_EQ(keys_of(UserData::create_new().to_dictionary()), PROFILE_KEYS);
}

TEST(UserDataDictionary, TolerantReading) {
  struct Case {
    const char* name;
    Dict stored;
    std::function<void(const UserData&)> check;
  };
  // Each field is judged on its own: a value of the wrong kind takes that field's default and the
  // rest is still read. Numbers are lenient only among themselves, so the real 3.0 gives season 3,
  // while the text "1500" is not parsed. A missing trainer_offers_shown takes games_played, so 7
  // games give 7 offers, but a stored 2 is kept.
  const std::vector<Case> cases = {
      {"empty map is a new profile", Dict::object(), [](const UserData& u) { EXPECT_EQ(u, UserData::create_new()); }},
      {"not a map is a new profile", Dict::array({1, 2}),
       [](const UserData& u) { EXPECT_EQ(u, UserData::create_new()); }},
      {"offers shown follow games played", Dict{{"games_played", 7}},
       [](const UserData& u) { EXPECT_EQ(u.trainer_offers_shown, 7); }},
      {"both counts keep their own", Dict{{"games_played", 7}, {"trainer_offers_shown", 2}},
       [](const UserData& u) { EXPECT_EQ(u.trainer_offers_shown, 2); }},
      {"season as a real", Dict{{"season_number", 3.0}}, [](const UserData& u) { EXPECT_EQ(u.season_number, 3); }},
      {"wrong kinds take the default",
       Dict{{"mmr", "1500"},
            {"rank_tier", 5},
            {"tutorial_flags", Dict::array()},
            {"match_history", Dict::object()},
            {"recent_trainer_offers", "x"},
            {"dex_achievements", {{"a", 1}}}},
       [](const UserData& u) {
         EXPECT_EQ(u.mmr, 1000);
         EXPECT_EQ(u.rank_tier, "bronze");
         EXPECT_TRUE(u.tutorial_flags.empty());
         EXPECT_TRUE(u.match_history.empty());
         EXPECT_EQ(u.recent_trainer_offers, UserData::default_trainer_offers());
         // The outer value is a map, so it is accepted, but its entry "a" holds a number where a
         // map is expected and is dropped.
         EXPECT_TRUE(u.dex_achievements.empty());
       }},
      {"owner key and unknown keys are ignored", Dict{{"_snapshot_user_id", "42"}, {"extra", 1}},
       [](const UserData& u) { EXPECT_EQ(u, UserData::create_new()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.check(UserData::from_dictionary(c.stored));
  }
}

// Which end is cut depends on the order of the list. Of 30 entries, the history keeps the first
// ten, m0 to m9, and the settled ids keep the last twenty, r10 to r29. Cutting the wrong end would
// throw away the latest entries.
TEST(UserDataDictionary, ServerListsAreCutToTheirCaps) {
  Dict history = Dict::array();
  Dict ids = Dict::array();
  for (int i = 0; i < 30; ++i) {
    history.push_back(Dict{{"run_id", "m" + std::to_string(i)}});
    ids.push_back("r" + std::to_string(i));
  }
  Dict offers = Dict::array();
  for (int i = 0; i < 5; ++i) offers.push_back(Dict::array({"t" + std::to_string(i)}));
  const UserData u = UserData::from_dictionary(
      Dict{{"match_history", history}, {"settled_run_ids", ids}, {"recent_trainer_offers", {{"casual", offers}}}});
  ASSERT_EQ(u.match_history.size(), 10u);
  EXPECT_EQ(u.match_history.front()["run_id"], "m0");  // newest first: the front is kept
  ASSERT_EQ(u.settled_run_ids.size(), 20u);
  EXPECT_EQ(u.settled_run_ids.front(), "r10");  // oldest first: the back is kept
  // Offers are capped per mode with the newest at the back, so of t0 to t4 only t3 and t4 remain.
  // The missing ranked list is filled in as an empty one.
  EXPECT_EQ(u.recent_trainer_offers["casual"], Dict::array({Dict::array({"t3"}), Dict::array({"t4"})}));
  EXPECT_EQ(u.recent_trainer_offers["ranked"], Dict::array());
}

TEST(UserDataDictionary, NestedValuesPassTheBoundedCopy) {
  Dict deep = Dict::object();
  // Each turn wraps the previous value in another map, which gives 40 levels of nesting.
  for (int i = 0; i < 40; ++i) deep = Dict{{"k", deep}};
  const std::string long_name(10000, 'x');
  const UserData u = UserData::from_dictionary(Dict{
      {"pending_season_recap", {{"ended_season", 1}, {"deep", deep}}},
      {"tutorial_flags", {{long_name, true}, {"ok", true}}},
      {"match_history", Dict::array({Dict{{"run_id", "a"}, {"team", Dict::array({Dict{{"blackboard", deep}}})}}})}});
  EXPECT_EQ(u.pending_season_recap["ended_season"], 1);
  // The recap also holds ended_season, so it can only be shorter than the deep value alone if the
  // nesting was cut. The exact depth is left open here.
  EXPECT_LT(u.pending_season_recap.dump().size(), deep.dump().size());
  // The entry with the 10000-character key is dropped whole rather than shortened, and its
  // neighbour survives.
  EXPECT_EQ(u.tutorial_flags, Dict({{"ok", true}}));
  ASSERT_EQ(u.match_history.size(), 1u);
  EXPECT_LT(u.match_history[0].dump().size(), deep.dump().size());
}

// A place on the ladder. Sub-ranks count down, so 8 is the lowest and 1 the highest of a tier;
// master has neither sub-ranks nor stars and uses 0 for both.
struct Rank {
  std::string tier;
  int sub;
  int stars;
};

// Sets only the rank fields; everything else keeps the UserData defaults.
UserData ranked(const Rank& r) {
  UserData u;
  u.rank_tier = r.tier;
  u.rank_sub = r.sub;
  u.rank_stars = r.stars;
  return u;
}

TEST(RankSystemStars, StepsThroughSubRanksAndTiers) {
  struct Case {
    Rank before;
    int delta;
    Rank after;
    bool promoted, demoted, to_master;
  };
  // Five stars make one sub-rank, so a held count runs from 0 to 4. Bronze 1 with 3 stars plus 4
  // makes 7: five pay for the step to silver 8 and 2 remain. Silver 8 with 1 star minus 3 is two
  // short, so it borrows five from bronze 1 and ends there with 3. Below bronze 8 nothing is left
  // to borrow and the stars stop at 0, which counts as a demotion only if the sub-rank changed.
  const std::vector<Case> cases = {
      {{"bronze", 8, 0}, 5, {"bronze", 7, 0}, true, false, false},
      {{"bronze", 1, 3}, 4, {"silver", 8, 2}, true, false, false},
      {{"diamond", 1, 4}, 5, {"master", 0, 0}, true, false, true},
      {{"diamond", 2, 0}, 10, {"master", 0, 0}, true, false, true},
      {{"diamond", 1, 0}, 25, {"master", 0, 0}, true, false, true},  // surplus stars are lost
      {{"silver", 8, 1}, -3, {"bronze", 1, 3}, false, true, false},
      {{"bronze", 7, 1}, -10, {"bronze", 8, 0}, false, true, false},
      {{"bronze", 8, 2}, -5, {"bronze", 8, 0}, false, false, false},
      {{"gold", 4, 2}, 2, {"gold", 4, 4}, false, false, false},
      {{"master", 0, 0}, 5, {"master", 0, 0}, false, false, false},
      {{"master", 0, 0}, -5, {"master", 0, 0}, false, false, false},
      {{"wood", 3, 2}, 9, {"wood", 3, 2}, false, false, false},  // off the ladder: left as it is
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before.tier + " " + std::to_string(c.before.sub) + " " + std::to_string(c.delta));
    UserData u = ranked(c.before);
    const Dict change = RankSystem::apply_star_delta(u, c.delta);
    EXPECT_EQ(u.rank_tier, c.after.tier);
    EXPECT_EQ(u.rank_sub, c.after.sub);
    EXPECT_EQ(u.rank_stars, c.after.stars);
    // The order of the keys in the change record is part of the check, not just their presence.
    EXPECT_EQ(keys_of(change),
              (std::vector<std::string>{"old_tier", "old_sub", "old_stars", "new_tier", "new_sub", "new_stars",
                                        "promoted", "demoted", "promoted_to_master", "delta_stars"}));
    EXPECT_EQ(change["old_tier"], c.before.tier);
    EXPECT_EQ(change["new_tier"], c.after.tier);
    EXPECT_EQ(change["new_sub"], c.after.sub);
    EXPECT_EQ(change["new_stars"], c.after.stars);
    EXPECT_EQ(change["promoted"], c.promoted);
    EXPECT_EQ(change["demoted"], c.demoted);
    EXPECT_EQ(change["promoted_to_master"], c.to_master);
    // This is the delta that was asked for, not the one that took effect. Bronze 8 with 2 stars
    // and -5 loses only two stars but still reports -5, and master reports 5 without moving.
    EXPECT_EQ(change["delta_stars"], c.delta);
  }
}

TEST(RankSystemStars, TierQueriesAndNerfScale) {
  EXPECT_EQ(RankSystem::tier_index("gold"), 2);
  // An unknown tier gives -1 instead of an error, so callers must check it before using it as an
  // index.
  EXPECT_EQ(RankSystem::tier_index("wood"), -1);
  EXPECT_TRUE(RankSystem::tier_at_least("gold", "gold"));
  // Comparing indexes alone would say yes here, since 2 is at least -1. An unknown tier on either
  // side must give false.
  EXPECT_FALSE(RankSystem::tier_at_least("gold", "wood"));
  EXPECT_FALSE(RankSystem::tier_at_least("wood", "bronze"));
  EXPECT_FALSE(RankSystem::tier_at_least("silver", "gold"));
  // The scale drops by 0.25 per tier from bronze and reaches 0 at diamond, where it stays for
  // master. A tier off the ladder gets the full 1.0, the same as bronze.
  const std::vector<std::pair<std::string, double>> scales = {{"bronze", 1.0},    {"silver", 0.75}, {"gold", 0.5},
                                                              {"platinum", 0.25}, {"diamond", 0.0}, {"master", 0.0},
                                                              {"wood", 1.0}};
  for (const auto& [tier, scale] : scales) EXPECT_DOUBLE_EQ(RankSystem::nerf_scale_for_tier(tier), scale) << tier;
  EXPECT_EQ(RankSystem::star_delta_for_wins(0), -5);
  EXPECT_EQ(RankSystem::star_delta_for_wins(10), 5);
  // A null profile is a valid question with the answer no, so callers need no check of their own.
  EXPECT_FALSE(RankSystem::is_master(nullptr));
  UserData master = ranked({"master", 0, 0});
  EXPECT_TRUE(RankSystem::is_master(&master));
}

TEST(RankSystemSeasons, ResetPullsTheRatingTowardTheBaseline) {
  // A quarter of the distance from 1000 is kept: 1400 is 400 above and becomes 1100, 600 becomes
  // 900. Half points round away from the baseline, so 1002 gives 1001 and 998 gives 999. For -4000
  // the sum would be -250, and the result is held at 0.
  for (const auto& [old_mmr, new_mmr] :
       std::vector<std::pair<int, int>>{{1400, 1100}, {600, 900}, {1002, 1001}, {998, 999}, {-4000, 0}})
    EXPECT_EQ(RankSystem::season_reset_mmr(old_mmr), new_mmr) << old_mmr;

  UserData gold = ranked({"gold", 3, 2});
  gold.ranked_mmr = 1400;
  gold.master_leaderboard_position = 7;
  const Dict reset = RankSystem::apply_season_reset(gold);
  // The whole record is compared, so an added or missing key fails as well. Besides the usual
  // change keys it carries the old and new rating and the season flag. delta_stars stays 0
  // although two stars are gone, because the reset is not a star change.
  EXPECT_EQ(reset, Dict({{"old_tier", "gold"},
                         {"old_sub", 3},
                         {"old_stars", 2},
                         {"old_mmr", 1400},
                         {"new_tier", "bronze"},
                         {"new_sub", 8},
                         {"new_stars", 0},
                         {"new_mmr", 1100},
                         {"promoted", false},
                         {"demoted", true},
                         {"promoted_to_master", false},
                         {"delta_stars", 0},
                         {"is_season_reset", true}}));
  // The position belongs to the finished season and is cleared along with the rank.
  EXPECT_EQ(gold.master_leaderboard_position, 0);

  // Bronze 8 is already where a reset leads, so losing the 3 stars is not reported as a demotion.
  UserData floor = ranked({"bronze", 8, 3});
  EXPECT_EQ(RankSystem::apply_season_reset(floor)["demoted"], false);
  EXPECT_EQ(floor.rank_stars, 0);
}

}  // namespace
}  // namespace kelvari
