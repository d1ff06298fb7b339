// Rating, applying run records, season catch-up and rewards: the rules the
// game and the server share.

#include <gtest/gtest.h>

#include "engine/core/log.h"
#include "game/database/game_database.h"
#include "game/profile/profile_rules.h"
#include "game/profile/profile_world.h"
#include "game/profile/rank_system.h"

namespace kelvari {
namespace {

// Holds one GameDatabase for the whole suite, since the content is loaded once and each test only
// reads it. Rules that grant rewards or check dex sets take it as an argument, so their tests use
// TEST_F. The rating and season tests need no content and are plain TEST cases. Profiles are local
// to each test, so nothing carries over between them.
class ProfileRulesTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Keeps whatever the content load logs out of the test output; the capture ends with this
    // function.
    LogCapture quiet;
    _db = new GameDatabase(profiletest::profile_world().root());
  }
  static void TearDownTestSuite() {
    delete _db;
    // Cleared so that no dangling pointer outlives the suite.
    _db = nullptr;
  }
  static GameDatabase* _db;
};
// A non-inline static member needs this definition outside the class, or the tests would not link.
GameDatabase* ProfileRulesTest::_db = nullptr;

// Builds a won ranked run whose rating change, stars and season the caller picks. The rank it
// claims to end on is fixed at gold 5, whatever star_delta says. The closed-season test relies on
// that: there the tier written to the history comes from rank_after, not from stepping the
// profile's own rank.
Dict ranked_record(const std::string& run_id, int mmr_change, int star_delta, int season) {
  return Dict{{"run_id", run_id},
              {"is_ranked", true},
              {"outcome", "won"},
              {"mmr_change", mmr_change},
              {"star_delta", star_delta},
              {"rank_after", {{"tier", "gold"}, {"sub", 5}, {"stars", 0}}},
              {"season_number", season},
              {"counters", {{"games_played", 1}, {"runs_won", 1}}},
              {"match_entry", {{"run_id", run_id}}}};
}

// Each case first checks the expected wins, then the change, which in these rows comes to 20
// points per win above or below that expectation, rounded to a whole number. Bronze without
// samples expects 9 wins, so 10 wins give 20 * (10 - 9) = 20 and 5 wins give 20 * (5 - 9) = -80.
TEST(ProfileRating, RankedChangeFollowsTheExpectedWins) {
  struct Case {
    const char* name;
    int rating;
    std::string tier;
    std::vector<int64_t> faced;
    double expected;
    // Pairs of wins and the change they must give, so one expectation can be tested from both
    // sides.
    std::vector<std::pair<int, int>> wins_to_change;
  };
  // In the gold rows the rating gap moves the expectation: 1200 against a field of 1000 expects
  // 9.406 wins, so 7 wins cost 48, while 800 against 1000 expects 4.393, so the same 7 wins earn
  // 52. The platinum row must ignore 7000 and -5. Its 6 wins against 6.375 give -7.5, which rounds
  // to -8.
  const std::vector<Case> cases = {
      {"bronze, no samples", 1000, "bronze", {}, 9.0, {{10, 20}, {5, -80}}},
      {"diamond, no samples", 1000, "diamond", {}, 5.5, {{10, 90}, {0, -110}}},
      {"stronger than the field", 1200, "gold", {1000, 1000}, 9.406, {{7, -48}}},
      {"weaker than the field", 800, "gold", {1000}, 4.393, {{7, 52}}},
      {"implausible samples left out", 1000, "platinum", {1000, 7000, -5}, 6.375, {{6, -8}}},
      {"master, no weakening bonus", 2000, "master", {1000}, 8.189, {{10, 36}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The expectation is a fraction given to three decimals, hence the tolerance; the changes
    // below are integers and must match exactly.
    EXPECT_NEAR(ProfileRules::expected_ranked_wins(c.rating, c.tier, c.faced), c.expected, 0.001);
    for (const auto& [wins, change] : c.wins_to_change)
      EXPECT_EQ(ProfileRules::ranked_mmr_change(c.rating, c.tier, c.faced, wins), change) << wins;
  }
  // Casual runs use a fixed par of 5 wins with the same 20 points per win: 7 wins give 20 * 2 = 40
  // and 0 wins give 20 * -5 = -100.
  EXPECT_EQ(ProfileRules::casual_mmr_change(7), 40);
  EXPECT_EQ(ProfileRules::casual_mmr_change(0), -100);
}

// A rating stops at 0, so the change really applied can be smaller than the one in the record. The
// undo must hold the applied number: taking back -100 from a rating that fell only from 60 to 0
// would leave 100 instead of 60.
TEST_F(ProfileRulesTest, ApplyingARecordFloorsTheRatingAndKeepsTheUndo) {
  UserData casual;
  casual.mmr = 60;
  const Dict lost{{"run_id", "c1"}, {"is_ranked", false}, {"outcome", "lost"}, {"mmr_change", -100}};
  const RecordApplication a = ProfileRules::apply_record_deltas(casual, lost, false, _db);
  EXPECT_EQ(casual.mmr, 0);
  EXPECT_EQ(a.applied_mmr_change, -60);
  EXPECT_EQ(a.undo, Dict({{"is_ranked", false}, {"old_mmr", 60}, {"applied_mmr_change", -60}}));
  // A casual record moves mmr alone, so there is no rank change to show.
  EXPECT_TRUE(a.rank_change.empty());

  UserData ranked;
  ranked.rank_tier = "bronze";
  ranked.rank_sub = 8;
  ranked.rank_stars = 2;
  ranked.ranked_mmr = 30;
  // The record's season 0 equals the season of a new profile, so it counts as the running season
  // and steps the live rank. An older season would take the path tested in
  // AClosedSeasonRecordOnlyRaisesItsHistory.
  const RecordApplication r = ProfileRules::apply_record_deltas(ranked, ranked_record("k1", -80, -5, 0), false, _db);
  EXPECT_EQ(ranked.ranked_mmr, 0);
  // The record asks for -80 but only 30 points were left, so -30 is applied.
  EXPECT_EQ(r.applied_mmr_change, -30);
  EXPECT_EQ(r.rank_change["old_mmr"], 30);
  EXPECT_EQ(r.rank_change["new_mmr"], 0);
  // Star stepping is not invertible (the floor ate two stars): the undo keeps the rank itself.
  EXPECT_EQ(r.undo, Dict({{"is_ranked", true},
                          {"old_mmr", 30},
                          {"applied_mmr_change", -30},
                          {"old_tier", "bronze"},
                          {"old_sub", 8},
                          {"old_stars", 2}}));
  // Set by applying a ranked record; the record itself carries no tutorial flags.
  EXPECT_TRUE(UserData::flag_set(ranked.tutorial_flags, "played_ranked_run"));
}

// Different parts of a record merge differently: counters add up, dex marks are combined with
// "or", mythicals and flags join as sets. Entries of the wrong type are mixed in to show that each
// is skipped without spoiling the valid ones beside it.
TEST_F(ProfileRulesTest, ApplyingARecordMergesCountersMarksAndSets) {
  UserData u;
  // lv3 is already earned here and false in the record, while shiny is the other way round. A
  // plain overwrite would lose lv3.
  u.dex_achievements = {{"dribblet", {{"won", true}, {"lv3", true}, {"shiny", false}}}};
  // The misfits are the number under "bad", the string under "ember", the 4 among the mythicals
  // and the string in place of the announced list. None of them may reach the profile.
  const Dict record{
      {"run_id", "w1"},
      {"is_ranked", false},
      {"outcome", "won"},
      {"mmr_change", 100},
      {"counters", {{"games_played", 1}, {"runs_won", 1}}},
      {"trainer_stats_delta", {{"lass", {{"played", 1}, {"won", 1}}}, {"bad", 3}}},
      {"dex_marks", {{"dribblet", {{"won", true}, {"lv3", false}, {"shiny", true}}}, {"ember", "x"}}},
      {"mythicals_seen", Dict::array({"myth", 4})},
      {"tutorial_flags", Dict::array({"first_shop"})},
      {"announced_badge_cases", "not a list"},
      {"match_entry", {{"run_id", "w1"}, {"wins", 10}}},
  };
  ProfileRules::apply_record_deltas(u, record, false, _db);
  EXPECT_EQ(u.games_played, 1);
  EXPECT_EQ(u.runs_won, 1);
  // A new profile starts at 1000, so the record's +100 gives 1100.
  EXPECT_EQ(u.mmr, 1100);
  EXPECT_EQ(u.trainer_run_stats, Dict({{"lass", {{"won", 1}, {"played", 1}}}}));
  // Both marks end up true: lv3 from the profile, shiny from the record. "ember" gets no entry,
  // because its value was not a set of marks.
  EXPECT_EQ(u.dex_achievements, Dict({{"dribblet", {{"won", true}, {"lv3", true}, {"shiny", true}}}}));
  EXPECT_EQ(u.encountered_mythicals, Dict({{"myth", true}}));
  EXPECT_TRUE(UserData::flag_set(u.tutorial_flags, "first_shop"));
  EXPECT_TRUE(u.announced_badge_cases.empty());
  EXPECT_EQ(u.match_history.size(), 1u);
  EXPECT_TRUE(ProfileRules::is_run_settled(u, "w1"));

  // Settled by the server: the backend already counted it.
  UserData server;
  // With the third argument true the same record adds no game, no history entry and no settled id.
  // Applying them here as well would count the run twice.
  ProfileRules::apply_record_deltas(server, record, true, _db);
  EXPECT_EQ(server.games_played, 0);
  EXPECT_TRUE(server.match_history.empty());
  EXPECT_FALSE(ProfileRules::is_run_settled(server, "w1"));
}

// The two lists are capped and ordered differently. History holds 10 entries with the newest
// first, settled ids hold 20 with the newest last, and both drop their oldest. 21 runs are one
// more than the longer list can hold.
TEST_F(ProfileRulesTest, HistoryAndSettledIdsKeepTheirNewest) {
  UserData u;
  for (int i = 0; i < 21; ++i) {
    const std::string id = "run" + std::to_string(i);
    ProfileRules::apply_record_deltas(u, Dict{{"run_id", id}, {"outcome", "lost"}, {"match_entry", {{"run_id", id}}}},
                                      false, _db);
  }
  ASSERT_EQ(u.match_history.size(), 10u);
  EXPECT_EQ(u.match_history.front()["run_id"], "run20");
  // run20 down to run11 makes 10 entries.
  EXPECT_EQ(u.match_history.back()["run_id"], "run11");
  ASSERT_EQ(u.settled_run_ids.size(), 20u);
  // run0 was pushed out by the 21st id, leaving run1 to run20.
  EXPECT_EQ(u.settled_run_ids.front(), "run1");
  EXPECT_EQ(u.settled_run_ids.back(), "run20");

  // run20 is already at the front, so this entry must be dropped rather than replace it; a
  // replacement would show up as "wins" below.
  ProfileRules::push_match_entry(u, Dict{{"run_id", "run20"}, {"wins", 99}});
  // An entry without any content is ignored as well.
  ProfileRules::push_match_entry(u, Dict::object());
  EXPECT_EQ(u.match_history.front()["run_id"], "run20");
  EXPECT_FALSE(dict_has(u.match_history.front(), "wins"));
  // An empty id is not recorded, and run5 is already in the list, so the size stays at 20.
  ProfileRules::mark_run_settled(u, "");
  ProfileRules::mark_run_settled(u, "run5");
  EXPECT_EQ(u.settled_run_ids.size(), 20u);
  // Runs without an id must not count as settled, or the first of them would block the others.
  EXPECT_FALSE(ProfileRules::is_run_settled(u, ""));
}

// The profile is in season 3 and the record belongs to season 2, which has ended. Its rating and
// stars must not touch the running season; the tier it reached may only raise the entry for season
// 2, here from silver to gold.
TEST_F(ProfileRulesTest, AClosedSeasonRecordOnlyRaisesItsHistory) {
  UserData u;
  u.season_number = 3;
  u.ranked_mmr = 1200;
  u.rank_tier = "silver";
  u.rank_sub = 4;
  u.season_tier_history = {{"2", "silver"}};
  const RecordApplication a = ProfileRules::apply_record_deltas(u, ranked_record("old", 40, 5, 2), false, _db);
  EXPECT_EQ(u.season_tier_history["2"], "gold");
  EXPECT_EQ(u.ranked_mmr, 1200);
  EXPECT_EQ(u.rank_tier, "silver");
  EXPECT_EQ(u.rank_sub, 4);
  EXPECT_TRUE(a.rank_change.empty());
  EXPECT_TRUE(a.earned_skins.empty());  // season 2 has no rewards

  // A season-0 run replayed after the profile moved on still earns season 0's reward.
  UserData late;
  late.season_number = 1;
  // The reward is looked up by the record's season 0, not by the profile's season 1, so gold still
  // earns its skin.
  const RecordApplication b = ProfileRules::apply_record_deltas(late, ranked_record("s0", 40, 5, 0), false, _db);
  EXPECT_EQ(late.season_tier_history["0"], "gold");
  EXPECT_EQ(b.earned_skins, std::vector<std::string>{"musician"});
  // A lower tier never lowers the history.
  ProfileRules::raise_season_tier_history(late, 0, "bronze");
  // "wood" is no known tier and must leave the entry alone, just as a lower tier does.
  ProfileRules::raise_season_tier_history(late, 0, "wood");
  EXPECT_EQ(late.season_tier_history["0"], "gold");
}

// Season rewards build up by tier: master also brings what gold earns, minus what the profile
// already owns. That is why the first profile gets just rich_lady at master after its gold reward,
// and the fresh one gets both.
TEST_F(ProfileRulesTest, SeasonRewardsAndCompletion) {
  UserData u;
  EXPECT_TRUE(ProfileRules::grant_season_rewards(u, _db, 0, "silver").empty());
  EXPECT_EQ(ProfileRules::grant_season_rewards(u, _db, 0, "gold"), std::vector<std::string>{"musician"});
  EXPECT_TRUE(ProfileRules::grant_season_rewards(u, _db, 0, "gold").empty());  // once
  EXPECT_EQ(ProfileRules::grant_season_rewards(u, _db, 0, "master"), std::vector<std::string>{"rich_lady"});
  UserData fresh;
  EXPECT_EQ(ProfileRules::grant_season_rewards(fresh, _db, 0, "master"),
            (std::vector<std::string>{"musician", "rich_lady"}));
  // Season 1 has no rewards in this content, and an unknown tier earns none in season 0 either.
  EXPECT_TRUE(ProfileRules::grant_season_rewards(fresh, _db, 1, "master").empty());
  EXPECT_TRUE(ProfileRules::grant_season_rewards(fresh, _db, 0, "wood").empty());
  // A grant also marks the skin as unseen.
  EXPECT_TRUE(dict_has(fresh.unseen_badge_cases, "rich_lady"));

  // The starter collection is dribblet (with its evolved form) and ember.
  UserData collector;
  const Dict full{{"won", true}, {"lv3", true}, {"shiny", true}};
  // Only the shiny mark of ember is missing, and that alone keeps the set incomplete. The evolved
  // form of dribblet needs no entry of its own, since marks are held under the base species.
  collector.dex_achievements = {{"dribblet", full}, {"ember", {{"won", true}, {"lv3", true}, {"shiny", false}}}};
  EXPECT_FALSE(ProfileRules::is_dex_set_complete(collector, _db, "starter"));
  EXPECT_TRUE(ProfileRules::grant_completion_badge_cases(collector, _db).empty());
  collector.dex_achievements["ember"] = full;
  EXPECT_TRUE(ProfileRules::is_dex_set_complete(collector, _db, "starter"));
  // An empty or unknown set id must count as incomplete, not as a set with nothing left to
  // collect.
  EXPECT_FALSE(ProfileRules::is_dex_set_complete(collector, _db, ""));
  EXPECT_FALSE(ProfileRules::is_dex_set_complete(collector, _db, "nowhere"));
  EXPECT_EQ(ProfileRules::grant_completion_badge_cases(collector, _db), std::vector<std::string>{"lucky_girl"});
  EXPECT_TRUE(ProfileRules::grant_completion_badge_cases(collector, _db).empty());

  // The empty id stands for the default skin and is unlocked for everybody, as is "classic"; other
  // skins need an unlock.
  EXPECT_TRUE(ProfileRules::is_badge_case_unlocked(fresh, _db, ""));
  EXPECT_TRUE(ProfileRules::is_badge_case_unlocked(UserData{}, _db, "classic"));
  EXPECT_FALSE(ProfileRules::is_badge_case_unlocked(UserData{}, _db, "lucky_girl"));
}

// Each ended season stores the tier held at its end and then resets the rank, so from season 2 to
// 5 the history reads gold, bronze, bronze. A profile without games joins the live season with no
// reset, history or recap. When the live season is not ahead, nothing changes.
TEST(ProfileSeasons, CatchUpResetsOncePerEndedSeason) {
  struct Case {
    const char* name;
    int stored, live, games;
    std::string tier;
    int rating;
    bool changed;
    // The loop compares the last value, the rating after all the resets; the single steps are
    // checked at the end of the test.
    std::vector<int> ratings_after;  // empty: no recap
    Dict history;
    int season_after;
    bool warned;
  };
  const std::vector<Case> cases = {
      {"brand new joins", 0, 5, 0, "bronze", 1000, true, {}, Dict::object(), 5, false},
      {"one ended season", 0, 1, 3, "gold", 1400, true, {1100}, {{"0", "gold"}}, 1, false},
      {"three ended seasons",
       2,
       5,
       3,
       "gold",
       1400,
       true,
       {1006},
       {{"2", "gold"}, {"3", "bronze"}, {"4", "bronze"}},
       5,
       false},
      {"live not ahead", 4, 4, 3, "gold", 1400, false, {}, Dict::object(), 4, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UserData u;
    u.season_number = c.stored;
    u.games_played = c.games;
    u.rank_tier = c.tier;
    u.rank_sub = 3;
    u.ranked_mmr = c.rating;
    // Works on the profile and two season numbers alone. Skins are not part of it, so no database
    // is passed.
    const SeasonCatchUp caught = ProfileRules::catch_up_seasons(u, c.stored, c.live);
    EXPECT_EQ(caught.changed, c.changed);
    EXPECT_EQ(u.season_number, c.season_after);
    EXPECT_EQ(u.season_tier_history, c.history);
    EXPECT_EQ(caught.warning.empty(), !c.warned);
    if (c.ratings_after.empty()) {
      EXPECT_TRUE(caught.recap.empty());
      continue;
    }
    // The recap spans the whole gap: old values from before the first reset, new values from after
    // the last, however many seasons lie between.
    EXPECT_EQ(caught.recap["old_tier"], c.tier);
    EXPECT_EQ(caught.recap["old_mmr"], c.rating);
    EXPECT_EQ(caught.recap["new_mmr"], c.ratings_after.back());
    EXPECT_EQ(caught.recap["new_tier"], "bronze");
    EXPECT_EQ(caught.recap["demoted"], true);
    EXPECT_EQ(caught.recap["ended_season"], c.stored);
    EXPECT_EQ(caught.recap["new_season"], c.live);
    EXPECT_EQ(u.ranked_mmr, c.ratings_after.back());
  }

  // The reset steps of a three-season catch-up, one at a time.
  UserData stepped;
  stepped.ranked_mmr = 1400;
  std::vector<int> ratings;
  // Each reset keeps a quarter of the distance to 1000: 400 above becomes 100, then 25, then 6.25,
  // stored as 1006.
  for (int i = 0; i < 3; ++i) {
    RankSystem::apply_season_reset(stepped);
    ratings.push_back(stepped.ranked_mmr);
  }
  EXPECT_EQ(ratings, (std::vector<int>{1100, 1025, 1006}));
}

// The gap of 37 seasons gets 16 resets, which fill the history from season 3 to 18. The profile
// still lands on season 40; stopping at 19 would leave it behind and start another catch-up next
// time.
TEST(ProfileSeasons, CatchUpIsCappedAtSixteenResets) {
  UserData u;
  u.season_number = 3;
  u.games_played = 1;
  u.rank_tier = "platinum";
  const SeasonCatchUp caught = ProfileRules::catch_up_seasons(u, 3, 40);
  EXPECT_EQ(u.season_number, 40);
  EXPECT_EQ(u.season_tier_history.size(), 16u);
  EXPECT_EQ(u.season_tier_history["3"], "platinum");
  // The first reset already drops platinum to bronze, so the later entries read bronze.
  EXPECT_EQ(u.season_tier_history["18"], "bronze");
  EXPECT_FALSE(dict_has(u.season_tier_history, "19"));
  EXPECT_EQ(caught.warning, "Season catch-up clamped: 3 -> 40 is 37 seasons, capping at 16 resets.");
}

}  // namespace
}  // namespace kelvari
