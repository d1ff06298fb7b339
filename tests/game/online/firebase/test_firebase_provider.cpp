// The browser build's provider against a stand-in of its realtime database on
// loopback: the save queue, the player id file, the in-client draw and its
// pools, saves and profiles, the master count, the bot clean-up and the time
// limit of a database that never answers.

#include <gtest/gtest.h>

#include <set>

#include "engine/core/crypto/digest.h"
#include "engine/core/files.h"
#include "engine/core/log.h"
#include "engine/core/services.h"
#include "game/database/game_database.h"
#include "game/model/monster_instance.h"
#include "game/online/firebase/firebase_provider.h"
#include "game/online/firebase/realtime_db_standin.h"
#include "game/run/run_data.h"
#include "game/storage/headless_services.h"
#include "support/temp_dir.h"

namespace kelvari::online {
namespace {

using testkit::pump_until;

// Hands out the summary as it stands at the time of the call, so a test can change rank, rating or
// won runs through _profile and the next read sees it.
class Profile : public HeadlessProfile {
 public:
  bool present = true;
  std::optional<ProfileSummary> profile() const override { return present ? std::optional(summary) : std::nullopt; }
  int get_mmr_for_run(const RunAccess&) const override { return present ? summary.ranked_mmr : 1000; }
};

// Takes over the task, so it stays alive while it is pumped. The check is not fatal because
// gtest's fatal assertions can only be used in functions that return void.
template <class T>
T finish(Task<T> task) {
  EXPECT_TRUE(pump_until([&] { return task.done(); }));
  if constexpr (!std::is_void_v<T>) return task.result();
}

class Browser : public ::testing::Test {
 protected:
  void SetUp() override {
    // Services are filled before the provider is made, and the provider comes last because its
    // settings point at _http and _rng. The fixed seed makes the random draws repeat from run to
    // run.
    services().create<GameDatabase>(content_dir());
    // The downcast holds because the object just handed over is a Profile.
    _profile = &static_cast<Profile&>(services().provide<UserServices>(std::make_unique<Profile>()));
    _rng.seed(4112);
    make_provider();
  }
  void TearDown() override {
    _provider.reset();
    pump_until([&] { return _http.active_transfers() == 0; }, 2.0);
  }
  void make_provider() {
    FirebaseSettings settings;
    settings.database_url = _db.base_url();
    settings.http = &_http;
    settings.id_file = _tmp / "web_user_id.save";
    settings.rng = &_rng;
    _provider = std::make_unique<FirebaseProvider>(settings);
  }
  // Writing the file is enough to change player: the provider takes up the new id without being
  // rebuilt, which the upload test uses to turn one player into another. The newline belongs to
  // the file format and is not part of the id.
  void set_id(const std::string& id) { ASSERT_TRUE(write_file_atomic(_tmp / "web_user_id.save", id + "\n")); }
  RunRef run_of(int round, bool ranked = false, bool endless = false) {
    RunRef run = RunData::create_new();
    run->current_round = round;
    run->is_ranked = ranked;
    run->is_endless_mode = endless;
    return run;
  }
  // "none" means no opponent came back, while "-" means one came without a tag, so a lost
  // blackboard is not mistaken for an empty draw.
  static std::string tag_of(const RunRef& opponent) {
    return opponent ? dict_str(opponent->blackboard, "tag", "-") : "none";
  }

  LogCapture _log;
  testkit::TempDir _tmp;
  testkit::RealtimeDbStandIn _db;
  HttpClient _http;
  Pcg32 _rng;
  Profile* _profile = nullptr;
  std::unique_ptr<FirebaseProvider> _provider;
};

TEST_F(Browser, ThreeSavesWhileOneIsInFlightSendTheThirdNext) {
  set_id("p1");
  RunRef run = run_of(2);
  // With answers held, the first save stays in flight for as long as the test needs.
  _db.hold(true);
  run->gold = 1;
  _provider->save_run(*run);
  // The first PUT must have arrived before the next saves are made; otherwise nothing would prove
  // that they met a save in flight.
  ASSERT_TRUE(pump_until([&] { return _db.count("PUT", "/saves/p1") == 1; }));
  // All three calls report success, although only the newest waiting run is kept: gold 2 and 3 are
  // replaced by 4 before anything can be sent.
  for (int gold : {2, 3, 4}) {
    run->gold = gold;
    EXPECT_TRUE(_provider->save_run(*run));
  }
  _db.hold(false);
  ASSERT_TRUE(pump_until([&] { return !_provider->save_in_flight(); }));
  // One PUT for gold 1 and one for gold 4.
  EXPECT_EQ(_db.count("PUT", "/saves/p1"), 2u);
  EXPECT_EQ(dict_int(_db.get("saves/p1"), "gold"), 4);
  EXPECT_TRUE(_log.contains("Cloud: Save Successful."));
  // Requests to this database are expected to go out without an Authorization header.
  for (const auto& request : _db.requests())
    for (const std::string& name : request.header_names) EXPECT_NE(name, "Authorization");
}

TEST_F(Browser, ThePlayerIdComesFromTheIdFile) {
  const fs::path file = _tmp / "web_user_id.save";
  struct Case {
    const char* stored;  // nullptr: no file
    std::string id;      // "" : a new id
  };
  // The first stored text comes back as its MD5 hex, while 32 hex digits are used as they are.
  // Short ids such as "p1" in the other tests are not hashed either, so the hashing depends on the
  // form of the text.
  for (const Case& c :
       {Case{"203.0.113.9", md5_hex("203.0.113.9")},
        Case{"0123456789abcdef0123456789abcdef", "0123456789abcdef0123456789abcdef"}, Case{nullptr, ""}}) {
    SCOPED_TRACE(c.stored ? c.stored : "no file");
    fs::remove(file);
    if (c.stored) set_id(c.stored);
    const std::string id = _provider->_get_user_id();
    if (!c.id.empty()) {
      EXPECT_EQ(id, c.id);
      // The hash is worked out on reading and not saved back, so the file must still hold the
      // original text.
      EXPECT_EQ(read_text_file(file).value_or(""), std::string(c.stored) + "\n") << "the file is not rewritten";
    } else {
      EXPECT_EQ(id.size(), 32u);
      EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos);
      EXPECT_EQ(read_text_file(file).value_or(""), id + "\n");
      // The second call has to find the id that the first one wrote; otherwise a player would get
      // a new identity with each request.
      EXPECT_EQ(_provider->_get_user_id(), id);
    }
  }
  // Two first starts never share an id.
  fs::remove(file);
  const std::string first = _provider->_get_user_id();
  // Removing the file is enough to lose the old id, which shows that it is not remembered in the
  // provider.
  fs::remove(file);
  EXPECT_NE(_provider->_get_user_id(), first);
}

// One database round and one player, with the exact set of tags that repeated draws may produce.
// The expected set contains "none" where no opponent may be found.
struct DrawCase {
  const char* name;
  const char* rows;  // the round's rows as {key: row}
  bool ranked;
  bool endless;
  int runs_won;
  const char* tier;
  std::set<std::string> drawn;
  const char* line;  // "" for none expected
};

class BrowserDraws : public Browser, public ::testing::WithParamInterface<DrawCase> {};

// The set of tags from 16 draws must match exactly, so a forbidden row fails if it turns up once,
// and a case with two tags needs both to appear. With two equally likely rows, one would be absent
// in about 1 of 32768 series, and the fixed seed makes the result repeat.
TEST_P(BrowserDraws, FollowTheLadder) {
  const DrawCase& c = GetParam();
  set_id("me");
  // Written straight into the tree, so it does not appear among the recorded requests.
  _db.put("teams/round_4", Dict::parse(c.rows));
  _profile->summary.runs_won = c.runs_won;
  _profile->summary.rank_tier = c.tier;
  _profile->summary.ranked_mmr = 1000;
  RunRef run = run_of(4, c.ranked, c.endless);
  std::set<std::string> drawn;
  for (int i = 0; i < 16; ++i) drawn.insert(tag_of(finish(_provider->get_enemy_run_data(4, run))));
  EXPECT_EQ(drawn, c.drawn);
  if (*c.line) {
    EXPECT_TRUE(_log.contains(c.line));
  }
}

// Builds one keyed row by joining string literals, so its arguments must be literals too. ROW("b",
// "bot", R"("user_id": "bot_1")") gives "b": {"run_blackboard": {"tag": "bot"}, "user_id":
// "bot_1"}. The outer braces and the commas between rows are left to the caller.
#define ROW(key, tag, extra) "\"" key R"(": {"run_blackboard": {"tag": ")" tag R"("}, )" extra "}"
// Read together, the cases give the order of the fallbacks. A casual player with won runs meets
// humans, and bots only if there are none. A ranked run drops the split between masters and others
// before it takes casual rows, and the player's own rows come through the same last resort.
// Endless rows stay out of normal runs even when that leaves no opponent. The case names become
// test names, so they may hold only letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Browser, BrowserDraws,
    ::testing::Values(
        DrawCase{
            "ThreeWonRunsNeverRollABot",
            "{" ROW("a", "human", R"("user_id": "h1", "mmr": 900)") "," ROW("b", "bot", R"("user_id": "bot_1")") "}",
            false,
            false,
            3,
            "gold",
            {"human"},
            ""},
        DrawCase{"ABotStillServesWhenNoHumanIsThere",
                 "{" ROW("b", "bot", R"("user_id": "bot_1")") "}",
                 false,
                 false,
                 3,
                 "gold",
                 {"bot"},
                 "Matchmaking (Casual): No humans found. Falling back to bot..."},
        DrawCase{"ARankedNonMasterMeetsMastersWhenOnlyTheyAreThere",
                 "{" ROW("m", "master", R"("user_id": "h1", "ranked": true, "rank_tier": "master", "mmr": 3000)") "}",
                 true,
                 false,
                 3,
                 "gold",
                 {"master"},
                 "Matchmaking (Ranked): No same-tier opponents, dropping master/non-master constraint."},
        DrawCase{"ARankedRunWithCasualRowsOnlyTakesTheEmergencyList",
                 "{" ROW("c", "casual", R"("user_id": "h1")") "}",
                 true,
                 false,
                 3,
                 "gold",
                 {"casual"},
                 "Matchmaking: No other players found. Falling back to ghost clones (self)..."},
        DrawCase{"OnlyOwnRowsGiveTheOwnBoard",
                 "{" ROW("o", "own", R"("user_id": "me")") "}",
                 false,
                 false,
                 3,
                 "gold",
                 {"own"},
                 "Matchmaking: No other players found. Falling back to ghost clones (self)..."},
        DrawCase{"EndlessRowsNeverForANormalRun",
                 "{" ROW("e", "endless", R"("user_id": "h1", "is_endless": true)") "}",
                 false,
                 false,
                 3,
                 "gold",
                 {"none"},
                 ""},
        DrawCase{"AnEndlessRunDrawsEndlessAndOtherRows",
                 "{" ROW("e", "endless", R"("user_id": "h1", "is_endless": true, "mmr": 900)") "," ROW(
                     "n", "normal", R"("user_id": "h2", "mmr": 900)") "}",
                 false,
                 true,
                 3,
                 "gold",
                 {"endless", "normal"},
                 ""}),
    [](const auto& case_info) { return std::string(case_info.param.name); });
#undef ROW

TEST_F(Browser, ACasualPlayerWithoutWonRunsMeetsBotsAtTheChance) {
  set_id("me");
  _db.put("teams/round_3", Dict::parse(R"({"a": {"user_id": "h1", "mmr": 900, "run_blackboard": {"tag": "human"}},
                                           "b": {"user_id": "bot_1", "run_blackboard": {"tag": "bot"}}})"));
  // Zero won runs is what opens the bot roll; the ladder case with three won runs and the same
  // kind of rows expects no bot at all.
  _profile->summary.runs_won = 0;
  RunRef run = run_of(3);
  int bots = 0;
  // The spread of such a count is about 5 (the root of 120 * 0.3 * 0.7), so the accepted range of
  // 19 to 55 reaches more than three spreads to either side of the mean.
  constexpr int DRAWS = 120;
  for (int i = 0; i < DRAWS; ++i) bots += tag_of(finish(_provider->get_enemy_run_data(3, run))) == "bot";
  // 0.3 of 120 is 36; the bounds hold for nearly every seed.
  EXPECT_GT(bots, 18);
  EXPECT_LT(bots, 56);
  EXPECT_TRUE(_log.contains("Matchmaking (Casual): Bot match triggered (Chance: 0.30)"));
}

TEST_F(Browser, UploadsPostFlatRowsThatDrawBackAsOpponents) {
  set_id("uploader");
  RunRef run = run_of(5);
  run->current_wins = 3;
  // Slot 2 is filled and the slots before it are left alone, so the check at the end also shows
  // that a monster keeps its place through upload and draw.
  run->team[2] = MonsterInstance::create(GameDatabase::find()->get_species_pool_by_tier(1, "starter").front());
  _profile->summary.rank_tier = "silver";
  _profile->summary.ranked_mmr = 1234;
  _provider->upload_team(*run, true, "", -1, Dict::object());
  // upload_team gives nothing to wait on here, so the test watches the tree until the row appears.
  ASSERT_TRUE(pump_until([&] { return _db.get("teams/round_5").size() == 1; }));
  // The key was generated by the POST, so the row is reached by position. It is copied because
  // get() returns a temporary.
  const Dict row = _db.get("teams/round_5").begin().value();
  EXPECT_EQ(dict_str(row, "user_id"), "uploader");
  EXPECT_EQ(dict_str(row, "rank_tier"), "silver");
  EXPECT_EQ(dict_int(row, "mmr"), 1234);
  EXPECT_EQ(dict_int(row, "wins"), 3);
  EXPECT_FALSE(dict_has(row, "set_id"));
  EXPECT_FALSE(dict_has(row, "version"));

  // Without the change of player, the only row would be the drawing player's own and would be
  // reached by the fallback for own rows instead of a normal match.
  set_id("someone_else");
  const RunRef opponent = finish(_provider->get_enemy_run_data(5, run_of(5)));
  ASSERT_TRUE(opponent);
  ASSERT_TRUE(opponent->team[2]);
  EXPECT_EQ(opponent->current_wins, 3);
  EXPECT_EQ(opponent->_matched_opponent_mmr, 1234);
}

TEST_F(Browser, SavesLoadDeleteAndAreCheckedShallowly) {
  set_id("p2");
  EXPECT_FALSE(finish(_provider->check_has_save_async())) << "\"null\" is no save";
  EXPECT_EQ(finish(_provider->load_run()), nullptr);
  // A null run alone does not tell a missing save from a failed read; this result does, and the
  // time limit test expects LOAD_FAILED with the same null.
  EXPECT_EQ(_provider->get_last_load_run_result(), LoadRunResult::NO_SAVE);

  RunRef run = run_of(6);
  run->gold = 21;
  _provider->save_run(*run);
  ASSERT_TRUE(pump_until([&] { return !_provider->save_in_flight(); }));
  EXPECT_TRUE(finish(_provider->check_has_save_async()));
  // Must directly follow the check, since it looks at the latest request. The shallow query lets
  // the provider learn that a save exists without fetching its contents.
  EXPECT_EQ(_db.requests().back().query, "shallow=true");
  const RunRef loaded = finish(_provider->load_run());
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->gold, 21);
  EXPECT_EQ(_provider->get_last_load_run_result(), LoadRunResult::LOADED);

  finish(_provider->clear_save());
  EXPECT_TRUE(_db.get("saves/p2").is_null());
  EXPECT_FALSE(finish(_provider->check_has_save_async()));
}

TEST_F(Browser, ProfilesLoadAndTheLastWriteStands) {
  set_id("p3");
  EXPECT_EQ(finish(_provider->load_user()).status, LoadUserResult::NEW_USER);
  // Slow answers keep the first write under way when the second is made. Unlike run saves, the
  // second profile write is not held back: its PUT is expected as a request of its own.
  _db.set_delay_ms(150);
  _provider->save_user(Dict{{"display_name", "First"}});
  ASSERT_TRUE(pump_until([&] { return _db.count("PUT", "/users/p3") == 1; }));
  _provider->save_user(Dict{{"display_name", "Second"}});
  ASSERT_TRUE(pump_until([&] { return _db.count("PUT", "/users/p3") == 2; }));
  ASSERT_TRUE(pump_until([&] { return _http.active_transfers() == 0; }));
  _db.set_delay_ms(0);
  // An idle client says nothing about a handler that is still in its delay, so the tree itself is
  // watched. The result is not checked here because the load below decides the test.
  pump_until([&] { return dict_str(_db.get("users/p3"), "display_name") == "Second"; }, 2.0);
  const LoadUserAnswer answer = finish(_provider->load_user());
  ASSERT_EQ(answer.status, LoadUserResult::LOADED);
  EXPECT_EQ(dict_str(*answer.data, "display_name"), "Second");
  EXPECT_TRUE(_log.contains("Firebase Provider: User profile loaded."));
}

TEST_F(Browser, TheMasterPositionCountsUnshadowedMastersAbove) {
  _db.put("users", Dict::parse(R"({
      "a": {"rank_tier": "master", "ranked_mmr": 2600},
      "b": {"rank_tier": "master", "ranked_mmr": 2500},
      "c": {"rank_tier": "master", "ranked_mmr": 2900, "shadowed": true},
      "d": {"rank_tier": "master", "ranked_mmr": 2400},
      "e": {"rank_tier": "diamond", "ranked_mmr": 3000},
      "f": 7})"));
  // Only a and b count as above 2400, so the position is 2 + 1 = 3. d has an equal rating, c is
  // shadowed, e is in another tier and f is not an object.
  EXPECT_EQ(finish(_provider->get_master_rank(2400)), 3);

  FirebaseSettings tight;
  tight.database_url = _db.base_url();
  tight.http = &_http;
  tight.id_file = _tmp / "web_user_id.save";
  // The tree above is far longer than 64 bytes, so the count is given up and the answer is 0,
  // which no real position can be.
  tight.max_tree_bytes = 64;
  FirebaseProvider capped(tight);
  EXPECT_EQ(finish(capped.get_master_rank(2400)), 0);
  EXPECT_TRUE(_log.contains("the profile tree is over 64 bytes"));
}

TEST_F(Browser, BotCleanUpDeletesBotAndNamelessRows) {
  // k1 has a bot id, k3 has no user id and k4 has an empty one, which makes the three rows in the
  // log line. k2 and k5 must survive.
  _db.put("teams", Dict::parse(R"({
      "round_1": {"k1": {"user_id": "bot_rnd1_0_5"}, "k2": {"user_id": "h"}, "k3": {"round": 1}},
      "round_2": {"k4": {"user_id": ""}, "k5": {"user_id": "h2"}}})"));
  finish(_provider->clear_bot_teams());
  EXPECT_TRUE(_log.contains("Cloud: Deleting 3 bot teams..."));
  // finish() waits for the task only, so the tree is polled until the deletes have taken effect in
  // both rounds.
  ASSERT_TRUE(pump_until([&] { return _db.get("teams/round_1").size() == 1 && _db.get("teams/round_2").size() == 1; }));
  EXPECT_EQ(dict_str(_db.get("teams/round_1/k2"), "user_id"), "h");
  EXPECT_EQ(dict_str(_db.get("teams/round_2/k5"), "user_id"), "h2");
}

// The database takes every request and never answers: each read gives its
// failure answer once ten seconds of the game clock have passed.
TEST_F(Browser, ADatabaseThatNeverAnswersGivesFailureAnswersWithinTenSeconds) {
  set_id("p4");
  // Set before the reads start, so none of the five can slip through with an answer.
  _db.hold(true);
  Task<RunRef> load = _provider->load_run();
  Task<LoadUserAnswer> user = _provider->load_user();
  Task<bool> check = _provider->check_has_save_async();
  Task<RunRef> draw = _provider->get_enemy_run_data(2, run_of(2));
  Task<int> rank = _provider->get_master_rank(2000);
  ASSERT_TRUE(pump_until([&] { return _db.requests().size() == 5; }));
  // The game clock is moved by hand, so ten seconds cost no real waiting: 19 steps of 0.5 make 9.5
  // seconds, just under the limit, and the four steps further down bring it to 11.5.
  for (int step = 0; step < 19; ++step) Scheduler::main().advance_frame(0.5);
  EXPECT_FALSE(load.done()) << "not before the limit";
  for (int step = 0; step < 4; ++step) Scheduler::main().advance_frame(0.5);
  // Fatal, because the results below may be read only from finished tasks.
  ASSERT_TRUE(load.done() && user.done() && check.done() && draw.done() && rank.done());
  EXPECT_EQ(load.result(), nullptr);
  EXPECT_EQ(_provider->get_last_load_run_result(), LoadRunResult::LOAD_FAILED);
  EXPECT_EQ(user.result().status, LoadUserResult::LOAD_FAILED);
  // After a timeout the check gives the same false as for a player without a save.
  EXPECT_FALSE(check.result());
  EXPECT_EQ(draw.result(), nullptr);
  EXPECT_EQ(rank.result(), 0);
  // Lets the held handlers finish, so they are not still waiting when the fixture is taken down.
  _db.hold(false);
}

}  // namespace
}  // namespace kelvari::online
