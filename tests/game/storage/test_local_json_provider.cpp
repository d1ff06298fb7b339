// The provider of development builds on a temporary mock folder: the draw and
// its fallbacks, uploads and the bot clean-up, the run save, the profile, the
// season file, the mock leaderboard, and a whole run through the run manager
// on the shipped content with no network.

#include <gtest/gtest.h>

#include <set>
#include <type_traits>

#include "engine/core/files.h"
#include "engine/core/log.h"
#include "engine/core/scheduler.h"
#include "engine/core/services.h"
#include "game/database/game_database.h"
#include "game/model/monster_instance.h"
#include "game/rounds/play_policy.h"
#include "game/rounds/round_driver.h"
#include "game/run/run_manager.h"
#include "game/run/run_vitals.h"
#include "game/storage/headless_services.h"
#include "game/storage/local_json_provider.h"
#include "support/temp_dir.h"

namespace kelvari {
namespace {

// A profile that can be signed out.
class Profile : public HeadlessProfile {
 public:
  // Cleared to stand for nobody being signed in: profile() then answers nullopt and the rating
  // falls back to 1000.
  bool present = true;
  std::optional<ProfileSummary> profile() const override { return present ? std::optional(summary) : std::nullopt; }
  // The run is ignored, so ranked and casual runs are both matched on summary.ranked_mmr, and a
  // test sets the matching rating through that one field.
  int get_mmr_for_run(const RunAccess&) const override { return present ? summary.ranked_mmr : 1000; }
};

// Drives the main scheduler by hand until the task ends, at most 600 frames of 1/30 s, which is 20
// simulated seconds. A provider wait such as the half second before a draw therefore costs no real
// time, and a task that hangs fails the test instead of blocking it.
template <class T>
T finish(Task<T> task) {
  for (int frame = 0; frame < 600 && !task.done(); ++frame) Scheduler::main().advance_frame(1.0 / 30.0);
  EXPECT_TRUE(task.done());
  // A void task has no value to hand back, and if constexpr keeps this return from being compiled
  // for it.
  if constexpr (!std::is_void_v<T>) return task.result();
}

// Each test gets its own temporary folder, seeded generator and provider, so no mock file carries
// over from one test to the next. The content database comes first because species are looked up
// in it.
class LocalProvider : public ::testing::Test {
 protected:
  void SetUp() override {
    services().create<GameDatabase>(content_dir());
    // The service registry owns the profile. The raw pointer is kept so that a test can change the
    // rating, tier or presence after the provider has been built.
    _profile = &static_cast<Profile&>(services().provide<UserServices>(std::make_unique<Profile>()));
    // A fixed seed makes the random draws repeat from run to run, so a failing set of tags can be
    // reproduced.
    _rng.seed(41);
    LocalJsonSettings settings;
    // Only the path is given here. The folder itself is left to put() or to the provider, which
    // lets tests check that a missing one is created.
    settings.mock_dir = _tmp / "mock_data";
    settings.rng = &_rng;
    _provider = std::make_unique<LocalJSONProvider>(settings);
  }

  fs::path mock(const char* name) const { return _provider->file(name); }
  // Creates the folder first, since a test may plant a file before the provider has written
  // anything. A failed ASSERT in this helper only leaves the helper: the test is marked as failed
  // but carries on.
  void put(const char* name, std::string_view text) {
    fs::create_directories(_provider->mock_dir());
    ASSERT_TRUE(write_file_atomic(mock(name), text));
  }
  // A file that can't be read gives "", the same as an empty file, so a check on the text fails
  // plainly instead of reading an empty optional.
  static std::string text_of(const fs::path& path) { return read_text_file(path).value_or(""); }
  // Takes whichever species the content lists first in the starter set's tier 1, so the tests
  // compare ids and never name a species. front() needs that pool to hold at least one.
  static SpeciesRef starter_species() { return GameDatabase::find()->get_species_pool_by_tier(1, "starter").front(); }
  // The defaults describe a casual run in the starter set. The round is also passed to each draw
  // separately, so callers keep the two equal.
  RunRef run_of(int round, bool ranked = false, const std::string& set_id = "starter") {
    RunRef run = RunData::create_new();
    run->current_round = round;
    run->is_ranked = ranked;
    run->active_set_id = set_id;
    return run;
  }
  // The tags (run_blackboard.tag) of the rows drawn over `draws` draws.
  std::set<std::string> tags_drawn(RunData& run, int round, int draws = 24) {
    // A set, because the tests ask which rows can be drawn and not how often. If two rows were
    // equally likely, 24 draws would miss one of them about once in 8 million tries (2 / 2^24).
    std::set<std::string> tags;
    // A board without a tag is recorded as "-", so an unexpected empty fallback run shows up in
    // the result instead of vanishing from it.
    for (int i = 0; i < draws; ++i) tags.insert(dict_str(_provider->draw_now(round, &run)->blackboard, "tag", "-"));
    return tags;
  }

  LogCapture _log;
  testkit::TempDir _tmp;
  // Declared before _provider, which holds a pointer to it. Members are destroyed in reverse
  // order, so the generator outlives the provider.
  Pcg32 _rng;
  Profile* _profile = nullptr;
  std::unique_ptr<LocalJSONProvider> _provider;
};

TEST_F(LocalProvider, AMissingMockFileIsCreatedAndAnEmptyRunAnswers) {
  LogCapture log;
  RunRef run = run_of(4);
  Task<RunRef> draw = _provider->get_enemy_run_data(4, run);
  // Half of the wait: the task must still be pending here, and finish() then runs the rest of the
  // time.
  Scheduler::main().advance_frame(0.25);
  EXPECT_FALSE(draw.done()) << "the draw waits half a second";
  const RunRef opponent = finish(std::move(draw));
  ASSERT_TRUE(opponent);
  // An empty run still has its team slots, each holding null, so callers can walk the team without
  // a special case.
  for (const MonsterRef& m : opponent->team) EXPECT_EQ(m, nullptr);
  EXPECT_TRUE(log.contains("LocalProvider: Mock file missing. Generating default..."));
  EXPECT_TRUE(log.contains("Created '" + _provider->mock_dir().string() + "' directory."));
  EXPECT_TRUE(log.contains("No mock team found for Round 4. Using random fallback."));
  Dict file;
  ASSERT_TRUE(parse_json(text_of(mock(LocalJSONProvider::MOCK_FILE_PATH)), file));
  // The generated file is valid but has no rows. That is why the same draw goes on to report that
  // no team was found and still answers with an empty run.
  EXPECT_EQ(file, Dict::parse(R"({"teams": []})"));
}

TEST_F(LocalProvider, AMalformedMockFileAnswersANewEmptyRun) {
  // Cut-off JSON, a list at the top level, an object without "teams", one with another key
  // instead, and "teams" of the wrong kind. All but the first parse as JSON, so it is the shape
  // that is rejected, with the same message as for broken text.
  for (const char* text : {"{", "[]", "{}", R"({"rows": []})", R"({"teams": 3})"}) {
    SCOPED_TRACE(text);
    put(LocalJSONProvider::MOCK_FILE_PATH, text);
    // Made anew for each text, so a message logged for an earlier one can't satisfy the check
    // below.
    LogCapture log;
    RunRef run = run_of(2);
    // draw_now() answers at once, without the half-second wait of get_enemy_run_data(), so no
    // frames need to be advanced.
    const RunRef opponent = _provider->draw_now(2, run.get());
    ASSERT_TRUE(opponent);
    for (const MonsterRef& m : opponent->team) EXPECT_EQ(m, nullptr);
    EXPECT_TRUE(log.contains("Mock Data Error: Invalid JSON structure."));
  }
}

// One pool of rows and the run that draws from it. `drawn` is the exact set of tags expected over
// many draws, so a case fails both when a row that should be excluded appears and when an eligible
// row never does.
struct DrawCase {
  const char* name;
  const char* rows;  // the "teams" array
  int round;
  bool ranked;
  const char* set_id;
  // The rating of the signed-in profile, not of a row. Rows carry their own "mmr".
  int ranked_mmr;
  std::set<std::string> drawn;
};

// Joins the fixture with the parameter, so every case starts with a fresh folder, a fresh provider
// and a newly seeded generator.
class LocalDraws : public LocalProvider, public ::testing::WithParamInterface<DrawCase> {};

TEST_P(LocalDraws, FollowTheLadderOverValidRows) {
  const DrawCase& c = GetParam();
  // The rows are pasted in as raw JSON text. A typing error in a case would make the whole file
  // invalid and show up as the tag "-".
  put(LocalJSONProvider::MOCK_FILE_PATH, std::string(R"({"teams": )") + c.rows + "}");
  _profile->summary.ranked_mmr = c.ranked_mmr;
  RunRef run = run_of(c.round, c.ranked, c.set_id);
  EXPECT_EQ(tags_drawn(*run, c.round), c.drawn);
}

// Builds one row by joining neighbouring string literals, so both arguments must be literals
// themselves. ROW("a", R"("round": 3)") becomes {"user_id": "p_a", "run_blackboard": {"tag": "a"},
// "round": 3}. The id and the tag share a name, and the tag is what the drawn run is recognised
// by.
#define ROW(tag, extra) R"({"user_id": "p_)" tag R"(", "run_blackboard": {"tag": ")" tag R"("}, )" extra "}"
// Most pools pair a row that must be drawn with others that must not, so the filter is seen to
// choose. In the ranked window case the player has 1000: the row at 1150 is 150 away and wins over
// the one at 1900, while the master row matches 1000 exactly and still loses because of its tier.
// In the casual case 900 is below the player's 1000 and is taken before both the human at 1400 and
// the bot. Case names become test names, so they may hold only letters and digits.
INSTANTIATE_TEST_SUITE_P(
    LocalProvider, LocalDraws,
    ::testing::Values(
        DrawCase{"RowsWithoutASetAreStarterRows",
                 "[" ROW("a", R"("round": 3)") "," ROW("h", R"("round": 3, "set_id": "harune")") "]",
                 3,
                 false,
                 "starter",
                 1000,
                 {"a"}},
        DrawCase{"ASetRunDrawsItsSetsRows",
                 "[" ROW("a", R"("round": 3)") "," ROW("h", R"("round": 3, "set_id": "harune")") "]",
                 3,
                 false,
                 "harune",
                 1000,
                 {"h"}},
        DrawCase{"OwnBoardsAreDrawn",
                 R"([{"user_id": "local_player", "round": 2, "run_blackboard": {"tag": "me"}}])",
                 2,
                 false,
                 "starter",
                 1000,
                 {"me"}},
        DrawCase{"ARankedRunWithCasualRowsOnlyGetsOneOfThem",
                 "[" ROW("c1", R"("round": 5, "ranked": false)") "," ROW("c2", R"("round": 5)") "]",
                 5,
                 true,
                 "starter",
                 1000,
                 {"c1", "c2"}},
        DrawCase{"EndlessRowsNeverForANormalRun",
                 "[" ROW("e", R"("round": 5, "is_endless": true)") "," ROW("n", R"("round": 5)") "]",
                 5,
                 false,
                 "starter",
                 1000,
                 {"n"}},
        DrawCase{
            "RankedTakesTheNearestWindowOfItsTier",
            "[" ROW("near", R"("round": 4, "ranked": true, "mmr": 1150)") "," ROW(
                "far",
                R"("round": 4, "ranked": true, "mmr": 1900)") "," ROW("master",
                                                                      R"("round": 4, "ranked": true, "mmr": 1000, "rank_tier": "master")") "]",
            4,
            true,
            "starter",
            1000,
            {"near"}},
        DrawCase{
            "CasualPrefersLowerMmrHumansOverBots",
            "[" ROW("low", R"("round": 4, "mmr": 900)") "," ROW(
                "high",
                R"("round": 4, "mmr": 1400)") ","
                                              R"({"user_id": "bot_1", "round": 4, "run_blackboard": {"tag": "bot"}})"
                                              "]",
            4,
            false,
            "starter",
            1000,
            {"low"}},
        DrawCase{"OtherRoundsFillInWhenTheRoundHasNone",
                 "[" ROW("r3", R"("round": 3)") "]",
                 7,
                 false,
                 "starter",
                 1000,
                 {"r3"}}),
    [](const auto& case_info) { return std::string(case_info.param.name); });
#undef ROW

TEST_F(LocalProvider, AnotherRoundsRowIsBuiltAsTheDrawnRound) {
  // The only row is from round 3 and carries values too high for a snapshot: 15 wins come out as
  // 7, and 14 lost lives as the snapshot maximum. Its board has one usable entry, then an empty
  // one and one with an unknown species, neither of which may stop the run from being built.
  put(LocalJSONProvider::MOCK_FILE_PATH,
      R"({"teams": [{"user_id": "p", "round": 3, "wins": 15, "lives_lost": 14, "mmr": 1234, "ranked": true,
          "display_name": "Nope", "board": [{"species_id": ")" +
          starter_species()->id + R"(", "level": 2}, {}, {"species_id": "no_such_species"}]}]})");
  LogCapture log;
  RunRef run = run_of(7, true);
  const RunRef opponent = _provider->draw_now(7, run.get());
  EXPECT_TRUE(log.contains("No mock team found for Round 7. Using random fallback."));
  EXPECT_EQ(opponent->current_round, 7);
  EXPECT_EQ(opponent->current_wins, 7);
  EXPECT_EQ(opponent->vitals().lives_lost, RunData::max_snapshot_lives_lost());
  // The row names no trainer, so this is the default one.
  EXPECT_EQ(opponent->trainer_id, "youngster_m");
  // The row does have a display name, but it is not carried over to the opponent.
  EXPECT_EQ(opponent->display_name, "");
  ASSERT_EQ(opponent->team.size(), 6u);
  ASSERT_TRUE(opponent->team[0]);
  EXPECT_EQ(opponent->team[0]->data->id, starter_species()->id);
  // Slots 1 and 2 had unusable entries and slots 3 to 5 had none at all. Both end up as null, and
  // the team still has six slots.
  for (size_t i = 1; i < 6; ++i) EXPECT_FALSE(opponent->team[i]) << i;
  // The row's own rating and ranked flag travel with the opponent, although its round was replaced
  // by the drawn one.
  EXPECT_EQ(opponent->_matched_opponent_mmr, 1234);
  EXPECT_TRUE(opponent->_matched_mmr_is_ranked);
  // The draw also changes the run that asked: the opponent's rating is added to the list of those
  // already faced.
  EXPECT_EQ(run->faced_opponent_mmrs, std::vector<int64_t>{1234});
}

TEST_F(LocalProvider, UploadsAppendStarterRowsWithoutWinsThatDrawBack) {
  // The first upload has to create the folder and the file by itself.
  fs::remove_all(_provider->mock_dir());
  RunRef run = run_of(3);
  run->current_wins = 2;
  run->team[0] = MonsterInstance::create(starter_species());
  _profile->summary.ranked_mmr = 1111;
  _profile->summary.rank_tier = "gold";
  // With no user id and a rating of -1 the row is filled in from the profile: local_player, 1111
  // and gold, as checked below.
  _provider->upload_team(*run, true, "", -1, Dict::object());
  // With an id and a rating given, the profile is left out of it: the bot's row gets bronze
  // although the profile says gold.
  _provider->upload_team(*run, false, "bot_rnd3_0_1", 1000, Dict::object());
  const std::string text = text_of(mock(LocalJSONProvider::MOCK_FILE_PATH));
  EXPECT_NE(text.find("\n\t\"teams\""), std::string::npos) << "tab-indented";
  Dict file = Dict::parse(text);
  ASSERT_EQ(file["teams"].size(), 2u);
  const Dict& mine = file["teams"][0];
  EXPECT_EQ(dict_str(mine, "user_id"), "local_player");
  EXPECT_EQ(dict_int(mine, "mmr"), 1111);
  EXPECT_EQ(dict_str(mine, "rank_tier"), "gold");
  // A starter run's row is written without its set. This fits the draw, which counts rows without
  // a set as starter rows.
  EXPECT_FALSE(dict_has(mine, "set_id"));
  EXPECT_FALSE(dict_has(mine, "wins"));
  EXPECT_EQ(dict_str(file["teams"][1], "rank_tier"), "bronze");

  // Drawn back: the board, and no wins since none were written.
  const RunRef opponent = _provider->draw_now(3, run.get());
  // Both uploaded rows hold the same run's team, so these checks don't depend on which of the two
  // is drawn.
  ASSERT_TRUE(opponent->team[0]);
  EXPECT_EQ(opponent->team[0]->data->id, starter_species()->id);
  EXPECT_EQ(opponent->current_wins, 0);
}

TEST_F(LocalProvider, ClearBotTeamsKeepsOnlyNamedHumans) {
  // Three of the five rows go: the one with a bot id, the one with an empty id and the one with no
  // id at all. The local player and "x" stay.
  put(LocalJSONProvider::MOCK_FILE_PATH,
      R"({"teams": [{"user_id": "bot_a"}, {"user_id": ""}, {"round": 1}, {"user_id": "local_player"}, {"user_id": "x"}]})");
  LogCapture log;
  finish(_provider->clear_bot_teams());
  EXPECT_TRUE(log.contains("Local Provider: Cleared 3 bot teams."));
  EXPECT_EQ(Dict::parse(text_of(mock(LocalJSONProvider::MOCK_FILE_PATH)))["teams"].size(), 2u);
  // A file that can't be parsed must be left as it is. Writing back an empty list would destroy
  // whatever a developer could still repair by hand.
  put(LocalJSONProvider::MOCK_FILE_PATH, "{");
  finish(_provider->clear_bot_teams());
  EXPECT_EQ(text_of(mock(LocalJSONProvider::MOCK_FILE_PATH)), "{");
}

TEST_F(LocalProvider, TheRunSaveSurvivesAMissingFolderAndReadsBack) {
  // Saving must work without any earlier draw or upload having made the folder.
  fs::remove_all(_provider->mock_dir());
  RunRef run = run_of(6);
  run->gold = 17;
  EXPECT_FALSE(_provider->has_save());
  ASSERT_TRUE(_provider->save_run(*run));
  EXPECT_TRUE(finish(_provider->check_has_save_async()));
  EXPECT_NE(text_of(mock(LocalJSONProvider::SAVE_FILE_PATH)).find("\n\t\""), std::string::npos);
  const RunRef loaded = finish(_provider->load_run());
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->gold, 17);
  EXPECT_EQ(_provider->get_last_load_run_result(), LoadRunResult::LOADED);

  LogCapture log;
  // A save cut off in the middle of a value. It must be reported as LOAD_FAILED and not as
  // NO_SAVE, so that a caller can tell a damaged run from none.
  put(LocalJSONProvider::SAVE_FILE_PATH, "{\"gold\": ");
  EXPECT_FALSE(finish(_provider->load_run()));
  EXPECT_EQ(_provider->get_last_load_run_result(), LoadRunResult::LOAD_FAILED);
  EXPECT_TRUE(log.contains("Local Provider JSON Error: "));

  // Clearing deletes the file without needing to parse it, so a damaged save can be got rid of
  // this way.
  finish(_provider->clear_save());
  EXPECT_TRUE(log.contains("Local Provider: Save file deleted."));
  EXPECT_FALSE(_provider->has_save());
  EXPECT_FALSE(finish(_provider->load_run()));
  EXPECT_EQ(_provider->get_last_load_run_result(), LoadRunResult::NO_SAVE);
  // Clearing twice is allowed: the second call finds nothing and only logs it.
  finish(_provider->clear_save());
  EXPECT_TRUE(log.contains("Local Provider: No save file to delete."));
}

TEST_F(LocalProvider, ASaveThatCannotBeWrittenSaysSoOnce) {
  // A folder with the save file's name makes the write fail without touching permissions, which
  // would behave differently between systems and users.
  fs::create_directories(mock(LocalJSONProvider::SAVE_FILE_PATH));  // a folder where the file belongs
  std::vector<std::string> errors;
  auto connection = _provider->error_occurred.connect([&](const std::string& e) { errors.push_back(e); });
  LogCapture log;
  EXPECT_FALSE(_provider->save_run(*run_of(1)));
  // Comparing the whole list also proves that the signal fired exactly once for the failed save.
  EXPECT_EQ(errors, std::vector<std::string>{"Failed to write to disk."});
  EXPECT_TRUE(log.contains("Local Provider Error: Could not write save file."));
}

// Separates a player without a file, who is new, from one whose file is there but unusable. Mixing
// the two up could let a blank profile take the place of a damaged one.
struct ProfileCase {
  const char* name;
  const char* text;  // nullptr: no file
  LoadUserResult status;
};

class LocalProfiles : public LocalProvider, public ::testing::WithParamInterface<ProfileCase> {};

TEST_P(LocalProfiles, LoadOnlyARealProfile) {
  if (GetParam().text) put(LocalJSONProvider::USER_FILE_PATH, GetParam().text);
  const LoadUserAnswer answer = finish(_provider->load_user());
  EXPECT_EQ(answer.status, GetParam().status);
  // The answer carries data only when the status is LOADED, so callers must check the status or
  // the optional before reading it.
  EXPECT_EQ(answer.data.has_value(), GetParam().status == LoadUserResult::LOADED);
}

// "{}" and "null" are valid JSON and still fail, since neither holds any profile data. One known
// field, as in the last case, is enough to load.
INSTANTIATE_TEST_SUITE_P(LocalProvider, LocalProfiles,
                         ::testing::Values(ProfileCase{"NoFileIsANewUser", nullptr, LoadUserResult::NEW_USER},
                                           ProfileCase{"EmptyObjectFails", "{}", LoadUserResult::LOAD_FAILED},
                                           ProfileCase{"NullFails", "null", LoadUserResult::LOAD_FAILED},
                                           ProfileCase{"BrokenFails", "{\"mmr\":", LoadUserResult::LOAD_FAILED},
                                           ProfileCase{"AProfileLoads", R"({"mmr": 1200})", LoadUserResult::LOADED}),
                         [](const auto& case_info) { return std::string(case_info.param.name); });

TEST_F(LocalProvider, TheProfileIsSavedEvenWithoutTheFolder) {
  fs::remove_all(_provider->mock_dir());
  _provider->save_user(Dict{{"display_name", "Ada"}});
  const LoadUserAnswer answer = finish(_provider->load_user());
  ASSERT_EQ(answer.status, LoadUserResult::LOADED);
  EXPECT_EQ(dict_str(*answer.data, "display_name"), "Ada");
}

TEST_F(LocalProvider, SeasonsComeFromTheSeasonFile) {
  struct Case {
    const char* text;
    Dict answer;
  };
  // The single answer for every unusable file. A season numbered 0 counts as no season, so it
  // gives the same result as a missing file.
  const Dict miss{{"ok", false}, {"number", 0}, {"ends_at_unix", 0}};
  for (const Case& c : {Case{nullptr, miss}, Case{R"({"number": 0})", miss}, Case{"[2]", miss}, Case{"{", miss},
                        Case{R"({"number": 2})", Dict{{"ok", true}, {"number", 2}, {"ends_at_unix", 0}}},
                        Case{R"({"number": 3, "ends_at_unix": 1900000000})",
                             Dict{{"ok", true}, {"number", 3}, {"ends_at_unix", 1900000000}}}}) {
    SCOPED_TRACE(c.text ? c.text : "no file");
    // Drops the previous case's file, so that the case without one really has none whatever its
    // place in the list. Removing a file that isn't there is no error.
    fs::remove(mock(LocalJSONProvider::SEASON_FILE_PATH));
    if (c.text) put(LocalJSONProvider::SEASON_FILE_PATH, c.text);
    EXPECT_EQ(finish(_provider->get_active_season()), c.answer);
  }
}

TEST_F(LocalProvider, TheMockLeaderboardSurroundsThePlayer) {
  // With nobody signed in the board still needs a row for "me", so it falls back to the name
  // Player and fixed numbers.
  _profile->present = false;
  Dict view = _provider->leaderboard_view_now();
  EXPECT_EQ(view["me"], Dict::parse(R"({"rank": 37, "ranked_mmr": 2140})"));
  std::vector<int> top_ranks, around_mmr;
  for (const Dict& r : view["top"]) top_ranks.push_back(static_cast<int>(dict_int(r, "rank")));
  for (const Dict& r : view["around"]) around_mmr.push_back(static_cast<int>(dict_int(r, "ranked_mmr")));
  // Equal places share a rank and the next one is skipped: two rows are third, and the one after
  // them is fifth.
  EXPECT_EQ(top_ranks, (std::vector<int>{1, 2, 3, 3, 5, 6, 7, 8, 9, 10}));
  // Ratings fall strictly from top to bottom with the player's 2140 at index 5, so five rows stand
  // above and four below.
  EXPECT_EQ(around_mmr, (std::vector<int>{2201, 2184, 2170, 2157, 2146, 2140, 2131, 2118, 2105, 2092}));
  EXPECT_EQ(view["top"][9], Dict::parse(R"({"rank": 10, "name": "Jade", "ranked_mmr": 2876, "runs_won": 79,
                                           "games_played": 257, "me": false})"));
  EXPECT_EQ(view["around"][5], Dict::parse(R"({"rank": 37, "name": "Player", "ranked_mmr": 2140, "runs_won": 41,
                                              "games_played": 133, "me": true})"));
  // One neighbour has an empty name, which gives screens that show the board a nameless player to
  // deal with.
  EXPECT_EQ(dict_str(view["around"][3], "name"), "");
  EXPECT_EQ(view["around"][4], Dict::parse(R"({"rank": 36, "name": "Onyx", "ranked_mmr": 2146, "runs_won": 42,
                                              "games_played": 138, "me": false})"));
  // Rank 0 means that the player has no place on the master leaderboard.
  EXPECT_EQ(_provider->master_rank_now(), 0);

  _profile->present = true;
  // Starts from a default summary, so only the fields set below differ from it.
  _profile->summary = ProfileSummary{};
  _profile->summary.display_name = "Ada";
  _profile->summary.ranked_mmr = 1500;
  _profile->summary.runs_won = 3;
  _profile->summary.games_played = 9;
  _profile->summary.rank_tier = "gold";
  view = _provider->leaderboard_view_now();
  // A gold player gets their own name, wins and games in the row, but the rating stays the mock
  // 2140 and not their 1500. Their real rating would not fit between the neighbours at 2146 and
  // 2131.
  EXPECT_EQ(view["around"][5], Dict::parse(R"({"rank": 37, "name": "Ada", "ranked_mmr": 2140, "runs_won": 3,
                                              "games_played": 9, "me": true})"));
  EXPECT_TRUE(finish(_provider->get_master_leaderboard()).empty());

  // Only the tier changes here. It switches "me" to the real rating of 1500 and puts the player on
  // the master leaderboard as its single entry, at rank 1.
  _profile->summary.rank_tier = "master";
  view = _provider->leaderboard_view_now();
  EXPECT_EQ(dict_int(view["me"], "ranked_mmr"), 1500);
  EXPECT_EQ(_provider->master_rank_now(), 1);
  EXPECT_EQ(finish(_provider->get_master_leaderboard()),
            Dict::parse(R"([{"rank": 1, "user_id": "local_player", "display_name": "Ada", "ranked_mmr": 1500,
                             "runs_won": 3, "games_played": 9}])"));
}

// A whole run, start to summary, through the run manager with the local
// provider on the shipped content: every round draws from and uploads to the
// mock pool, and nothing touches the network.
TEST(LocalProviderRun, AWholeRunPlaysOnTheMockFolder) {
  LogCapture quiet;
  // Declared before the game, so the folder is still there while the game shuts down.
  testkit::TempDir tmp;
  LocalJSONProvider* provider = nullptr;
  HeadlessGameOptions options;
  options.session_online = true;
  // Captures `tmp` and `provider` by reference, so both must outlive every call of the factory.
  options.make_provider = [&]() -> std::unique_ptr<DataProvider> {
    LocalJsonSettings settings;
    settings.mock_dir = tmp / "mock_data";
    auto made = std::make_unique<LocalJSONProvider>(settings);
    // The pointer is taken before ownership moves to the caller. It stays usable only as long as
    // the game keeps the provider.
    provider = made.get();
    return made;
  };
  HeadlessGame game(options);
  ASSERT_TRUE(game.content_loaded());
  // Shows that the game really called the factory, and so runs on this provider.
  ASSERT_NE(provider, nullptr);
  // The settings above name no generator, so the shared one is seeded here, and the policy gets a
  // fixed seed of its own below.
  unseeded_rng().seed(41);
  RoundDriver driver(game.manager());
  const auto policy = make_play_policy("greedy", 41);
  const RunTally tally = play_whole_run(driver, *policy, {});
  EXPECT_TRUE(tally.reached_summary);
  // Guards the counts below: a run that ended almost at once could satisfy them without having
  // tested much.
  EXPECT_GT(tally.rounds, 3);
  Dict pool;
  ASSERT_TRUE(read_json_file(provider->file(LocalJSONProvider::MOCK_FILE_PATH), pool));
  // A board goes up after every battle, and every later round drew from them;
  // only a team holding a hard counter stays out of the pool.
  const size_t kept_out = quiet.count("Skipping team upload because it contains a hard counter monster.");
  // Every round must be accounted for, either as a row or as a skipped upload: after 12 rounds
  // with 2 skipped, the pool holds 10 rows. The pool started empty, so no other rows can be in it.
  EXPECT_EQ(pool["teams"].size() + kept_out, static_cast<size_t>(tally.rounds));
  EXPECT_EQ(quiet.count("Mock Upload: Saved Round") + kept_out, static_cast<size_t>(tally.rounds));
  // Keeps the sums above from passing on skipped uploads alone. The division rounds down, so 13
  // rounds allow at most 5 skips.
  EXPECT_LT(kept_out, static_cast<size_t>(tally.rounds) / 2);
  // A lower bound only, since the run may be saved more than once in a round.
  EXPECT_GE(quiet.count("Local Provider: Run saved to"), static_cast<size_t>(tally.rounds));
  EXPECT_FALSE(quiet.contains("Mock Data Error"));
  // A call that reached a provider method without a local version would leave this text in the
  // log.
  EXPECT_FALSE(quiet.contains("not implemented"));
}

}  // namespace
}  // namespace kelvari
