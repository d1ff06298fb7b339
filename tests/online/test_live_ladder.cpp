// The live ladder against our server: pool rows seeded as the administrator,
// each rule's clause met once, ghosts, literals that hold a quote, overlapping
// draws, a silent server within the draw's deadline, the bundle draw's turn to
// the live ladder when its home bundle cannot be had, and bot clean-up.

#include <algorithm>

#include "game/database/game_database.h"
#include "game/model/monster_instance.h"
#include "game/online/opponent_cache.h"
#include "game/run/run_data.h"
#include "game/run/run_seeds.h"
#include "online/online_fixture.h"

namespace kelvari::testkit {
namespace {

// Seeds team rows as the administrator, draws an opponent for a run, and checks who was matched
// and which rung the log names. Most tests call _get_enemy_live directly, so only the server's
// rows matter; those that call get_enemy_run_data go through OpponentCache first and reach the
// live ladder when the bundles fall short. The cache is static, so those tests reset and configure
// it at the start and detach it at the end. Fault rules on the proxy make queries slow, silent,
// dropped or refused, and request counts show whether the server was asked at all. The remaining
// tests cover the display name pool and bot clean-up.
constexpr const char* POOLS = "/api/collections/teams";

// The defaults describe a row that a casual draw at round 2 with the starter set accepts, so a
// case names only the fields in which its row differs.
struct Seed {
  std::string user{};
  int round = 2;
  int mmr = 1000;
  std::string set = "starter";
  std::string tier = "gold";
  // The version the ladder asks for first, as the expected log lines show. A row with another
  // version is found only on a later, looser rung.
  int version = 28;
  std::string run_id = "run_a";
  // Chooses the collection the row is written to, and is also stored in the row.
  bool ranked = false;
};

// Serves both as a server record and as an entry in a bundle body, so live and bundled opponents
// have the same shape. The board holds a pebbler, while the player's own board in run_for holds a
// magmite; the species tells a drawn opponent from the player's own board.
Dict pool_row(const Seed& s) {
  return Dict{{"user_id", s.user},
              {"round", s.round},
              {"mmr", s.mmr},
              {"ranked", s.ranked},
              {"rank_tier", s.tier},
              {"won", false},
              {"is_endless", false},
              {"version", s.version},
              {"set_id", s.set},
              {"run_id", s.run_id},
              {"team_data", Dict{{"trainer_id", "youngster_m"},
                                 {"board", Dict::array({Dict{{"species_id", "pebbler"}, {"level", 1}}})}}},
              {"display_name", "Seeded " + s.user}};
}

struct LiveCase {
  std::string name{};
  bool ranked = false;
  int round = 2;
  std::string set = "starter";
  std::vector<std::string> faced{};
  // Maps a user id to the array of that user's run ids already met; how many there are decides
  // which rematch rung applies.
  Dict faced_runs = Dict::object();
  std::vector<Seed> rows{};
  std::string want_user{};
  // Part of a log line that only the intended rung writes.
  std::string want_log{};
};

class LiveLadderTest : public OnlineTest, public OnEveryStore {
 protected:
  LiveLadderTest() : OnlineTest(database_for_param()) {}
  void SetUp() override {
    // The skip returns from SetUp before the fixture starts a backend on a store that is not
    // there.
    if (!store_ready()) GTEST_SKIP() << "skipping the PostgreSQL run: " << missing_store();
    OnlineTest::SetUp();
    // run_for looks up a species in this database, so it must exist before a test builds its run.
    services().create<GameDatabase>();
    provider = make_provider();
  }

  void seed(const Seed& s) {
    const char* collection = s.ranked ? "teams_ranked" : "teams";
    const BenchReply reply =
        backend.admin("POST", std::string("/api/collections/") + collection + "/records", pool_row(s));
    // A failed ASSERT in a helper ends only the helper; the test goes on with the failure recorded
    // and the row absent.
    ASSERT_LT(reply.status, 300) << reply.body.dump();
  }

  // Builds the player's side of the draw. The seed is fixed, and the faced lists are copied from
  // the case because the rematch guard reads them from the run.
  std::shared_ptr<RunData> run_for(const LiveCase& c) {
    auto run = RunData::create_new();
    run->seeds().current_seed = 99;
    run->is_ranked = c.ranked;
    run->current_round = c.round;
    run->current_wins = 8;  // past the new player's bot roll
    run->active_set_id = c.set;
    run->faced_user_ids = c.faced;
    run->faced_run_ids = c.faced_runs;
    // One monster is enough for a board that can serve as the last resort when neither bundles nor
    // server have an opponent.
    run->team[0] = MonsterInstance::create(GameDatabase::get().get_species_by_id("magmite"));
    return run;
  }

  std::unique_ptr<online::PocketbaseProvider> provider;
};

KELVARI_ONLINE_ON_EVERY_STORE(LiveLadderTest);

// Each case leaves only rows that its intended rung can accept, or adds rows that an earlier rule
// must pass over. A rule that is too loose or too strict then changes the matched user or the log
// line.
std::vector<LiveCase> live_cases() {
  // The two faced cases differ by one entry. Having met u1 in run_a only, the player may meet
  // run_b on the relaxed rung; with run_a and run_c both met, that rung refuses u1 too and the
  // guard has to be dropped. In lower_mmr_first, 900 is taken before 1500 and the round 3 row is
  // ignored. The legacy row has an empty set and version 14, and still counts as starter.
  return {
      {.name = "lower_mmr_first",
       .rows = {{.user = "h_low", .mmr = 900}, {.user = "h_high", .mmr = 1500}, {.user = "h_other_round", .round = 3}},
       .want_user = "h_low",
       .want_log = "matched in 'teams' with version=28"},
      {.name = "round_one_window",
       .ranked = true,
       .round = 1,
       .rows = {{.user = "r_far", .round = 1, .mmr = 1900, .ranked = true}},
       .want_user = "r_far",
       .want_log = "matched in 'teams_ranked'"},
      {.name = "faced_strict_then_relaxed",
       .faced = {"u1"},
       .faced_runs = {{"u1", Dict::array({"run_a"})}},
       .rows = {{.user = "u1", .mmr = 900, .run_id = "run_b"}},
       .want_user = "u1",
       .want_log = "Rematch-relaxed lower-MMR match."},
      {.name = "faced_dropped_guard",
       .faced = {"u1"},
       .faced_runs = {{"u1", Dict::array({"run_a", "run_c"})}},
       .rows = {{.user = "u1", .mmr = 900, .run_id = "run_b"}},
       .want_user = "u1",
       .want_log = "Only previously-faced humans left, dropped rematch guard."},
      {.name = "tier_dropped_for_master",
       .ranked = true,
       .rows = {{.user = "m", .tier = "master", .ranked = true}},
       .want_user = "m",
       .want_log = "dropped master/non-master constraint."},
      {.name = "same_set_only",
       .set = "harune",
       .rows = {{.user = "starter_h", .mmr = 900}, {.user = "harune_h", .mmr = 950, .set = "harune"}},
       .want_user = "harune_h",
       .want_log = "opponent set_id='harune'"},
      {.name = "legacy_starter_row",
       .rows = {{.user = "old", .mmr = 900, .set = "", .version = 14}},
       .want_user = "old",
       .want_log = "matched on the any-patch walk."},
      {.name = "ghost_of_own_board",
       .rows = {{.user = "player-1", .mmr = 900}},
       .want_user = "player-1",
       .want_log = "Falling back to ghost clones (self)"},
      {.name = "cross_set_ghost",
       .set = "harune",
       .rows = {{.user = "player-1", .mmr = 900}},
       .want_user = "player-1",
       .want_log = "SAME-SET POOL EMPTY for set 'harune' at round 2"},
      {.name = "bot_last",
       .rows = {{.user = "bot_rnd2_0_1"}},
       .want_user = "bot_rnd2_0_1",
       .want_log = "No humans found. Falling back to casual bot..."},
  };
}

TEST_P(LiveLadderTest, EachClauseMeetsItsRow) {
  for (const LiveCase& c : live_cases()) {
    SCOPED_TRACE(c.name);
    // Both collections are emptied first, since a row from an earlier case could satisfy a
    // stricter rung than the one meant here.
    for (const char* collection : {"teams", "teams_ranked"})
      for (const Dict& row : backend.rows(collection))
        backend.admin("DELETE", std::string("/api/collections/") + collection + "/records/" + dict_str(row, "id"));
    for (const Seed& s : c.rows) seed(s);
    LogCapture log;
    auto run = run_for(c);
    // Called directly, so no bundle can answer in place of the server.
    const auto enemy = finish(provider->_get_enemy_live(c.round, run));
    ASSERT_TRUE(enemy);
    EXPECT_EQ(enemy->_matched_user_id, c.want_user);
    // The right user alone does not prove the right rung, because several rungs could reach the
    // same row; the log line settles it.
    EXPECT_TRUE(log.contains(c.want_log)) << c.want_log;
    EXPECT_EQ(enemy->current_round, c.round);
    // Stops before the next line would follow an empty slot.
    ASSERT_TRUE(enemy->team[0]);
    EXPECT_EQ(enemy->team[0]->data->id, "pebbler");
  }
}

TEST_P(LiveLadderTest, QuoteInTheOwnIdStaysInsideItsLiteral) {
  // The id holds a quote and a backslash, the two characters that could end or alter a quoted
  // literal in the filter.
  auth->user_id = "o'brien\\";
  // The player's own row has the lower rating, 900 against 950. It would be the first pick if the
  // clause that leaves out the own id did not match it exactly.
  seed({.user = "o'brien\\", .mmr = 900});
  seed({.user = "h", .mmr = 950});
  LogCapture log;
  const auto enemy = finish(provider->_get_enemy_live(2, run_for({})));
  ASSERT_TRUE(enemy);
  EXPECT_EQ(enemy->_matched_user_id, "h");
  // The own row may only come back as a ghost, so no ghost line means that the human rung found h.
  EXPECT_FALSE(log.contains("ghost"));
}

// No row anywhere: the first walk's repeat and bot rungs have no modes and ask nothing.
TEST_P(LiveLadderTest, EmptyFirstWalkListsQueryNothing) {
  // The proxy's count keeps running, so only the difference belongs to this draw.
  const int before = backend.primary().requests("GET", POOLS);
  EXPECT_FALSE(finish(provider->_get_enemy_live(2, run_for({}))));
  // Walk 1: three human rungs of two modes. Walk 2: three of one, two bot rungs of two. Then two ghosts.
  EXPECT_EQ(backend.primary().requests("GET", POOLS) - before, 6 + 3 + 4 + 2);
}

TEST_P(LiveLadderTest, OverlappingDrawsBothGetTheirAnswer) {
  seed({.user = "h1", .mmr = 900});
  seed({.user = "r1", .ranked = true});
  // Holds the first two pool queries for 400 ms each, so that both draws are under way at once.
  // The path also covers teams_ranked, since it is matched as a prefix.
  backend.primary().add_rule({"GET", POOLS, Fault::DELAY_FIRST_BYTE, 2, 0, 400});
  auto casual = run_for({});
  auto ranked = run_for({.ranked = true});
  // One provider serves both draws. Their runs differ in mode and each mode has a human of its
  // own, so an answer handed to the wrong caller would show.
  Task<std::shared_ptr<RunData>> a = provider->_get_enemy_live(2, casual);
  Task<std::shared_ptr<RunData>> b = provider->_get_enemy_live(2, ranked);
  const auto first = finish(std::move(a));
  const auto second = finish(std::move(b));
  ASSERT_TRUE(first);
  ASSERT_TRUE(second);
  EXPECT_EQ(first->_matched_user_id, "h1");
  EXPECT_EQ(second->_matched_user_id, "r1");
}

TEST_P(LiveLadderTest, SilentServerEndsTheDrawWithinItsDeadline) {
  online::PocketbaseSettings settings;
  settings.http = &http;
  settings.client_version = "1.4.0";
  // A deadline of 2 s keeps the test short; make_provider takes no such setting, hence the
  // settings filled in by hand.
  settings.live_ladder_deadline_sec = 2.0;
  auto bounded = std::make_unique<online::PocketbaseProvider>(settings);
  seed({.user = "h1", .mmr = 900});
  // Sign in first, so the silence meets the pool queries only.
  EXPECT_TRUE(finish(bounded->has_authenticated_session()));
  backend.primary().add_rule({"GET", POOLS, Fault::SILENT});
  const double started = now();
  EXPECT_FALSE(finish(bounded->_get_enemy_live(2, run_for({})), 20.0));
  // Three seconds of slack over the deadline of 2 s, and far below the 20 s that finish is given.
  EXPECT_LT((now() - started), 5.0);
  EXPECT_EQ(backend.primary().requests("GET", POOLS), 1) << "the deadline ends the walk";
}

// A query the network drops is asked again, as every guarded read is; one that
// fails for good counts as no match on its rung, and the ladder goes on.
TEST_P(LiveLadderTest, DroppedQueriesAreRetriedAndAFailedRungIsNoMatch) {
  struct Case {
    const char* name;
    int drops;
    int mmr;  // of the one seeded human
    const char* want_log;
  };
  // One drop is made good by a retry, so the first rung still matches with version=28. Three drops
  // use up the tries of that query; the rung counts as empty and a later one finds the same row
  // across patches.
  const Case cases[] = {
      {"one dropped query", 1, 900, "matched in 'teams' with version=28"},
      {"a query that fails for good", 3, 900, "matched cross-patch"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string user = "dropped_h" + std::to_string(++n);
    // Each case has a round of its own, 3 and then 4, so the human seeded by the first case cannot
    // match in the second.
    seed({.user = user, .round = 2 + n, .mmr = c.mmr});
    EXPECT_TRUE(finish(provider->has_authenticated_session()));
    // Rules stay until cleared, and a leftover one would add to the drops of this case.
    backend.primary().clear_rules();
    backend.primary().add_rule({"GET", POOLS, Fault::DROP, c.drops});
    LogCapture log;
    const auto enemy = finish(provider->_get_enemy_live(2 + n, run_for({})));
    ASSERT_TRUE(enemy);
    EXPECT_EQ(enemy->_matched_user_id, user);
    EXPECT_TRUE(log.contains(c.want_log)) << c.want_log;
  }
}

TEST_P(LiveLadderTest, MissingHomeBundleAsksTheServerThenServesFromDisk) {
  online::OpponentCache::reset_for_tests();
  // The cache gets the fixture's http client by pointer, which is why the test takes it back with
  // nullptr at the end.
  online::OpponentCache::configure(&http, nullptr);
  // Every bundle answers 404, so neither the home bundle nor another one can serve the draw.
  backend.primary().add_rule({"GET", "/bundles/", Fault::FORCE_STATUS, -1, 404});
  LogCapture log;
  auto run = run_for({});
  const auto enemy = finish(provider->get_enemy_run_data(2, run), 60.0);
  EXPECT_TRUE(provider->bundles_unreachable());
  EXPECT_TRUE(log.contains("is missing or stale and could not be downloaded"));
  EXPECT_GT(backend.primary().requests("GET", POOLS), 0) << "the live ladder asked the server";
  // The pool is empty as well, so the live ladder is asked and finds nothing before the last
  // resort is used.
  EXPECT_TRUE(log.contains("the live ladder answered nothing at round 2 either"));
  ASSERT_TRUE(enemy) << "the own board serves last";
  // An empty matched id marks an opponent that is no other player's row; the magmite is the one
  // run_for put on the board.
  EXPECT_EQ(enemy->_matched_user_id, "");
  EXPECT_EQ(enemy->team[0]->data->id, "magmite");
  online::OpponentCache::configure(nullptr, nullptr);
  online::OpponentCache::reset_for_tests();
}

// Fewer profiles than a page holds: a page past the last asks once more for the first.
TEST_P(LiveLadderTest, DisplayNamePagePastTheLastAsksForTheFirst) {
  for (const char* name : {"Ada", "Bex", "Cyd"}) {
    const BenchReply made =
        backend.admin("POST", "/api/collections/player_profiles/records",
                      Dict{{"user_id", std::string("p_") + name}, {"user_data", Dict{{"display_name", name}}}});
    ASSERT_LT(made.status, 300) << made.body.dump();
  }
  finish(provider->_fetch_display_name_pool());
  EXPECT_TRUE(provider->display_name_pool_fetched());
  // The order in which the names arrive is not part of the rule, so a copy is sorted before
  // comparing.
  std::vector<std::string> names = provider->display_name_pool();
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Ada", "Bex", "Cyd"}));
  // One request for the page first chosen and, if it lies past the end, one more for the first
  // page.
  EXPECT_LE(backend.primary().requests("GET", "/api/collections/player_profiles"), 2);
}

TEST_P(LiveLadderTest, DisplayNamePageThatFailsOrHangsLeavesThePoolToAskAgain) {
  // Signs in before the faults are set, so that the fetches below start from an open session.
  EXPECT_TRUE(finish(provider->has_authenticated_session()));
  // The rule applies once, and its handle lets the test check that the fetch really met the 500.
  const size_t refused =
      backend.primary().add_rule({"GET", "/api/collections/player_profiles", Fault::FORCE_STATUS, 1, 500});
  finish(provider->_fetch_display_name_pool());
  EXPECT_EQ(backend.primary().hits(refused), 1);
  // The flag must stay false after a failure; otherwise the pool would count as fetched while
  // empty and would not be asked for again.
  EXPECT_FALSE(provider->display_name_pool_fetched());

  // The second fetch gets as far as this silent page only because the failed one left the pool
  // open.
  backend.primary().add_rule({"GET", "/api/collections/player_profiles", Fault::SILENT, 1});
  const double started = now();
  finish(provider->_fetch_display_name_pool(), 30.0);
  // finish would wait for 30 s, so ending below 13 s shows that the request's own limit cut it
  // off.
  EXPECT_LT((now() - started), 13.0) << "the page has a time limit of its own";
  EXPECT_FALSE(provider->display_name_pool_fetched());
}

// A home bundle whose first byte takes 7 s (the range allowance is 10 s) is waited for, not given up on
// after the 5 s a moving download has between bytes.
TEST_P(LiveLadderTest, ASlowFirstByteIsWaitedForAndServes) {
  online::OpponentCache::reset_for_tests();
  online::OpponentCache::configure(&http, nullptr);
  auto run = run_for({});
  // The bundle name follows from the run and a rating of 1000, so the rule below hits exactly the
  // file this draw wants.
  const std::string home = online::OpponentCache::home_name_for(run.get(), 1000);
  // Answers once with status 200 after 7000 ms; the body is a bundle with a single human in it.
  FaultRule slow{"GET", "/bundles/" + home, Fault::FORCE_STATUS, 1, 200, 7000};
  slow.body = Dict::array({pool_row({.user = "slow_h", .mmr = 900})}).dump();
  backend.primary().add_rule(slow);
  LogCapture log;
  const auto enemy = finish(provider->get_enemy_run_data(2, run), 60.0);
  ASSERT_TRUE(enemy);
  EXPECT_EQ(enemy->_matched_user_id, "slow_h");
  EXPECT_FALSE(provider->bundles_unreachable());
  // Had the download been given up, the live ladder would have queried the pools.
  EXPECT_EQ(backend.primary().requests("GET", POOLS), 0) << "no live query";
  online::OpponentCache::configure(nullptr, nullptr);
  online::OpponentCache::reset_for_tests();
}

// A ranked run whose home bracket is on disk (bots only) but whose other brackets never came asks the live
// ladder for a ranked human before it settles for a bot.
TEST_P(LiveLadderTest, RankedBundlesWithGapsAndNoRankedHumanAskTheServer) {
  online::OpponentCache::reset_for_tests();
  online::OpponentCache::configure(&http, nullptr);
  backend.primary().add_rule({"GET", "/bundles/", Fault::FORCE_STATUS, -1, 404});
  auto run = run_for({.ranked = true});
  const std::string home = online::OpponentCache::home_name_for(run.get(), 1000);
  // With a single bundle there would be no gap in the brackets, and the test would prove nothing.
  ASSERT_GT(online::OpponentCache::bundle_names_for(run.get(), 1000).size(), 1u);
  // Puts the home bundle in place without a download. The file is written first, the returned rows
  // are then kept in memory, and the stamp with the current time makes the bundle count as fresh.
  online::OpponentCache::Rows landed =
      online::OpponentCache::store_body(home, Dict::array({pool_row({.user = "bot_rnd2_0_1", .ranked = true})}).dump());
  ASSERT_TRUE(landed);
  online::OpponentCache::keep_rows(home, landed);
  online::OpponentCache::stamp(home, static_cast<int64_t>(os->unix_time()), "");
  // This human exists only on the server, so matching it proves that the live ladder was asked
  // before the bot on disk was accepted.
  seed({.user = "ranked_h", .ranked = true});
  LogCapture log;
  const auto enemy = finish(provider->get_enemy_run_data(2, run), 60.0);
  ASSERT_TRUE(enemy);
  EXPECT_EQ(enemy->_matched_user_id, "ranked_h");
  EXPECT_TRUE(log.contains("have no ranked opponent at round 2 (rung 'bots') and some never downloaded"));
  EXPECT_FALSE(provider->bundles_unreachable()) << "the home bundle itself was there";
  online::OpponentCache::configure(nullptr, nullptr);
  online::OpponentCache::reset_for_tests();
}

// Once the home bundle is on disk again, the draw trusts the bundles again and serves from them.
TEST_P(LiveLadderTest, AHomeBundleThatLandsLaterEndsTheLiveFirstMode) {
  online::OpponentCache::reset_for_tests();
  online::OpponentCache::configure(&http, nullptr);
  backend.primary().add_rule({"GET", "/bundles/", Fault::FORCE_STATUS, -1, 404});
  auto run = run_for({});
  // This draw finds no home bundle and switches the provider to asking the server first, which is
  // the state the rest of the test has to end.
  ASSERT_TRUE(finish(provider->get_enemy_run_data(2, run), 60.0));
  ASSERT_TRUE(provider->bundles_unreachable());

  const std::string home = online::OpponentCache::home_name_for(run.get(), 1000);
  ASSERT_FALSE(home.empty());
  // As a download that lands: the file written, its rows in memory.
  online::OpponentCache::Rows landed =
      online::OpponentCache::store_body(home, Dict::array({pool_row({.user = "disk_h", .mmr = 900})}).dump());
  ASSERT_TRUE(landed);
  online::OpponentCache::keep_rows(home, landed);
  online::OpponentCache::stamp(home, static_cast<int64_t>(os->unix_time()), "");
  // Counted after the first draw, which did query the pools, so that only new queries would show.
  const int live_queries = backend.primary().requests("GET", POOLS);
  LogCapture log;
  const auto enemy = finish(provider->get_enemy_run_data(2, run), 60.0);
  ASSERT_TRUE(enemy);
  EXPECT_EQ(enemy->_matched_user_id, "disk_h");
  // The 404 rule is still in force, so the flag can only have been cleared by the bundle found on
  // disk.
  EXPECT_FALSE(provider->bundles_unreachable());
  EXPECT_TRUE(log.contains("is on disk again"));
  EXPECT_EQ(backend.primary().requests("GET", POOLS), live_queries) << "no live query once the bundle is back";
  online::OpponentCache::configure(nullptr, nullptr);
  online::OpponentCache::reset_for_tests();
}

TEST_P(LiveLadderTest, PlayersCannotClearBotBoards) {
  // One bot row in each collection, written as the administrator, since clean-up could treat the
  // two differently.
  seed({.user = "bot_rnd2_0_1"});
  seed({.user = "bot_rnd2_1_1", .ranked = true});
  // The provider is signed in as a player, and the call must end normally although it removes
  // nothing.
  finish(provider->clear_bot_teams());
  EXPECT_EQ(backend.rows("teams").size(), 1u);
  EXPECT_EQ(backend.rows("teams_ranked").size(), 1u);
}

}  // namespace
}  // namespace kelvari::testkit
