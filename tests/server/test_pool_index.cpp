// The opponent pools' "@random" lists answered from memory, on both stores:
// every clause shape of the live opponent ladder matches the rows the store
// matches, writes through every route reach the index at once, another
// server's writes within its check, the sample is uniform, and filters the
// index cannot evaluate go to the store.

#include <map>
#include <memory>
#include <set>

#include "game/online/live_ladder_filters.h"
#include "game/run/run_data.h"
#include "server/pool_index.h"
#include "server/server_fixture.h"
#include "server/sqlite_store.h"

namespace kelvari::testkit {
namespace {

namespace live = online::live;
constexpr const char* TEAMS = "/api/collections/teams/records";

// Rows spread over every value the ladder's clauses tell apart: bots in both
// cases, quotes in ids, missing values, legacy set ids, quarantined and
// endless boards, masters.
std::vector<Dict> pool_rows() {
  const char* users[] = {"u_ann", "u_bo", "o'brien", "bot_alpha", "BOT_beta", "u_cy\\d"};
  const char* tiers[] = {"gold", "master", "diamond", ""};
  const char* sets[] = {"starter", "", "harune", "starter"};
  const char* runs[] = {"r1", "", "r2", "r3", ""};
  std::vector<Dict> out;
  for (int i = 0; i < 72; ++i) {
    Dict row = {{"user_id", users[i % 6]}, {"round", 1 + i % 3}, {"version", 25 + i % 5},
                {"ranked", i % 2 == 0},    {"won", i % 3 == 0},  {"team_data", {{"wins", i % 7}}}};
    if (i % 11 != 5) row["mmr"] = 700 + (i * 53) % 900;
    if (i % 7 != 3) row["set_id"] = sets[i % 4];
    if (i % 5 != 1) row["rank_tier"] = tiers[i % 4];
    if (i % 4 != 2) row["is_endless"] = i % 9 == 0;
    if (i % 6 != 4) row["quarantined"] = i % 8 == 0;
    if (i % 10 != 7) row["run_id"] = runs[i % 5];
    if (i % 13 == 0) row["mmr"] = 1000.5;  // a real beside whole numbers
    out.push_back(std::move(row));
  }
  return out;
}

class PoolIndexTest : public ServerTest {
 protected:
  void SetUp() override {
    ServerTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    _admin = srv().make_admin_account("overseer");
    write_pool(srv());
  }

  // Through a unit of work, as the bulk writers do.
  static void write_pool(TestServer& on) {
    const server::CollectionSpec& teams = *on.server().schema().find("teams");
    const std::string now = server::RecordApi::timestamp_now();
    const auto status = on.server().store().transact([&](server::RecordStore& unit) {
      for (Dict row : pool_rows()) {
        row["id"] = server::random_id();
        row["created"] = now;
        row["updated"] = now;
        if (auto s = unit.insert(teams, row); s != server::StoreStatus::OK) return s;
      }
      return server::StoreStatus::OK;
    });
    ASSERT_EQ(status, server::StoreStatus::OK);
  }

  server::IndexedStore& index(TestServer& on) {
    auto* indexed = dynamic_cast<server::IndexedStore*>(&on.server().store());
    EXPECT_NE(indexed, nullptr);
    return *indexed;
  }

  // The ids a list answers, with its total.
  std::set<std::string> ids(TestServer& on, const std::string& filter, const std::string& sort,
                            int64_t* total = nullptr, const std::string& per_page = "500") {
    Reply reply = on.list("teams", {{"filter", filter}, {"sort", sort}, {"perPage", per_page}}, _admin);
    EXPECT_EQ(reply.status, 200) << filter << ": " << reply.text;
    std::set<std::string> out;
    for (const auto& item : dict_array(reply.body, "items")) out.insert(dict_str(item, "id"));
    if (total) *total = dict_int(reply.body, "totalItems");
    return out;
  }

  // The match set of the index (a random page as large as the pool) and of
  // the store (the same filter sorted, which the index never answers).
  void expect_same_matches(TestServer& on, const std::string& filter, bool from_index) {
    SCOPED_TRACE(filter);
    const int64_t answers = index(on).index_answers();
    int64_t random_total = 0, sorted_total = 0;
    const auto random = ids(on, filter, "@random", &random_total);
    EXPECT_EQ(index(on).index_answers() - answers, from_index ? 1 : 0);
    const auto sorted = ids(on, filter, "id", &sorted_total);
    EXPECT_EQ(random, sorted);
    EXPECT_EQ(random_total, sorted_total);
  }

  // This server started again without checks of its own, a second one on
  // the same store, and a board of round 12 named "first" posted here.
  struct SharedBoard {
    TempDir dir;
    std::unique_ptr<TestServer> other;
    std::string far_admin;  // the second server's administrator
    std::string path;       // the board's
  };
  std::unique_ptr<SharedBoard> share_a_board() {
    start([](server::ServerConfig& c) { c.pool_index_refresh_ms = 0; });
    auto out = std::make_unique<SharedBoard>();
    out->other = std::make_unique<TestServer>(_postgres.empty() ? _dir.path() : out->dir.path(), with_store());
    out->far_admin = out->other->make_admin_account("far_overseer");
    const std::string token = srv().make_player("p_near");
    Reply made = srv().post(TEAMS, Dict{{"user_id", "p_near"}, {"round", 12}, {"display_name", "first"}}, token);
    EXPECT_EQ(made.status, 200) << made.text;
    out->path = std::string(TEAMS) + "/" + srv().record_id(made);
    return out;
  }

  // The names of the boards a random draw under `filter` answers here.
  std::vector<std::string> names_drawn(const std::string& filter) {
    Reply reply = srv().list("teams", {{"filter", filter}, {"sort", "@random"}}, _admin);
    EXPECT_EQ(reply.status, 200) << reply.text;
    std::vector<std::string> out;
    for (const auto& item : dict_array(reply.body, "items")) out.push_back(dict_str(item, "display_name"));
    return out;
  }

  // A random draw of `per_page` rows under `filter`, for a caller that
  // answers whole records.
  static server::ListQuery random_draw(const server::FilterParse& filter, int64_t per_page) {
    EXPECT_TRUE(filter.ok);
    server::ListQuery draw;
    draw.filter = &filter.root;
    draw.sort = {{"@random", false}};
    draw.per_page = per_page;
    draw.skip_total = true;
    draw.record_texts = true;
    return draw;
  }

  // `call` on a thread that must not wait for the database; `refused` tells
  // whether the store would have.
  static server::StoreStatus without_waiting(const std::function<server::StoreStatus()>& call, bool& refused) {
    server::WaitRefusal& refusal = server::wait_refusal();
    refusal = {true, false};
    const server::StoreStatus status = call();
    refused = refusal.refused;
    refusal = {};
    return status;
  }

  std::string _admin;
};

KELVARI_ON_EVERY_STORE(PoolIndexTest);

TEST_P(PoolIndexTest, EveryLadderClauseMatchesWhatTheStoreMatches) {
  auto run = RunData::create_new();
  run->active_set_id = "starter";
  run->faced_user_ids = {"u_ann", "o'brien", "bot_alpha", ""};
  run->faced_run_ids = Dict{{"o'brien", Dict::array({"r2"})}};
  auto harune = RunData::create_new();
  harune->active_set_id = "harune";
  harune->is_endless_mode = true;
  const std::vector<std::string> filters = {
      live::round_clause(2),
      live::all_of({live::round_clause(1), live::window_clause(1000, 200)}),
      live::all_of({live::round_clause(3), live::lower_mmr_clause(1100)}),
      live::humans_clause(),
      live::bots_clause(),
      live::not_player_clause("o'brien"),
      live::not_player_clause("u_cy\\d"),
      live::not_quarantined_clause(),
      live::tier_clause("gold"),
      live::endless_clause(run.get()),
      live::set_clause(run.get()),
      live::set_clause(harune.get()),
      live::faced_strict_clause(*run),
      live::faced_relaxed_clause(*run),
      live::version_clause(live::VersionMode::EXACT),
      live::version_clause(live::VersionMode::FLOOR),
      live::version_clause(live::VersionMode::ANY),
      // A whole rung, as the ladder sends it.
      live::all_of({live::round_clause(2), live::window_clause(1200, 500), live::not_player_clause("u_bo"),
                    live::humans_clause(), live::not_quarantined_clause(), live::tier_clause("gold"),
                    live::endless_clause(run.get()), live::set_clause(run.get()), live::faced_relaxed_clause(*run),
                    live::version_clause(live::VersionMode::FLOOR)}),
      // The other shapes of the dialect on indexed columns.
      "mmr=null",
      "mmr!=null",
      "set_id=''",
      "set_id!='starter'",
      "rank_tier>'gold'",
      "rank_tier<='gold'",
      "user_id~'BOT'",
      "user_id!~''",
      "user_id~''",
      "won=false",
      "ranked!=false && quarantined=true",
      "mmr>=1000 || round=2",
      "round=0",
      "round!=2 && (mmr<900 || is_endless=true)",
      "display_name='nobody'",
      "run_id!='' && run_id!='r1'",
  };
  for (const auto& filter : filters) expect_same_matches(srv(), filter, true);
}

TEST_P(PoolIndexTest, FiltersTheIndexCannotEvaluateGoToTheStore) {
  const std::vector<std::string> filters = {
      "team_data.wins>=3",  // inside a JSON value
      "mmr>=999.5",         // a real literal
      "set_id=5",           // a number for a text
      "round='2'",          // a text for a number
      "won=1",              // a number for a flag
      "created>=''",        // the row's own stamps
      "mmr~'10'",           // contains on a number
      "round=2 && team_data.wins=1",
  };
  for (const auto& filter : filters) expect_same_matches(srv(), filter, false);
  // Sorted or unfiltered-but-sorted lists never ask the index either.
  const int64_t answers = index(srv()).index_answers();
  ids(srv(), "round=2", "@random,mmr");
  ids(srv(), "round=2", "-mmr");
  EXPECT_EQ(index(srv()).index_answers(), answers);
}

TEST_P(PoolIndexTest, WritesThroughTheRoutesReachTheIndexAtOnce) {
  const std::string token = srv().make_player("p_new");
  const std::string filter = "round=9 && quarantined!=true";
  Reply made = srv().post(TEAMS, Dict{{"user_id", "p_new"}, {"round", 9}, {"mmr", 1000}}, token);
  ASSERT_EQ(made.status, 200) << made.text;
  const std::string id = srv().record_id(made);
  EXPECT_EQ(ids(srv(), filter, "@random"), std::set<std::string>{id});

  // Quarantined by an administrator: out of the pool.
  ASSERT_EQ(srv().patch(std::string(TEAMS) + "/" + id, Dict{{"quarantined", true}}, _admin).status, 200);
  EXPECT_TRUE(ids(srv(), filter, "@random").empty());
  // Moved to another round and let back in.
  ASSERT_EQ(srv().patch(std::string(TEAMS) + "/" + id, Dict{{"quarantined", false}, {"round", 10}}, _admin).status,
            200);
  EXPECT_TRUE(ids(srv(), filter, "@random").empty());
  EXPECT_EQ(ids(srv(), "round=10", "@random"), std::set<std::string>{id});

  // A write the store refuses changes nothing.
  EXPECT_EQ(srv().patch(std::string(TEAMS) + "/" + id, Dict{{"round", 11}}, token).status, 403);
  EXPECT_EQ(ids(srv(), "round=10", "@random"), std::set<std::string>{id});

  ASSERT_EQ(srv().del(std::string(TEAMS) + "/" + id, token).status, 204);
  EXPECT_TRUE(ids(srv(), "round=10", "@random").empty());
  EXPECT_EQ(index(srv()).indexed_rows("teams"), static_cast<int64_t>(pool_rows().size()));
}

TEST_P(PoolIndexTest, ARestartedServerReadsThePoolsBack) {
  const auto before = ids(srv(), live::humans_clause(), "@random");
  restart();
  EXPECT_EQ(index(srv()).indexed_rows("teams"), static_cast<int64_t>(pool_rows().size()));
  EXPECT_EQ(index(srv()).indexed_rows("teams_ranked"), 0);
  EXPECT_EQ(ids(srv(), live::humans_clause(), "@random"), before);
}

// A second server on the same database stands for the other instances.
TEST_P(PoolIndexTest, AnotherServersWritesShowWithinItsCheck) {
  start([](server::ServerConfig& c) {
    c.pool_index_refresh_ms = 0;  // checked by hand below
    c.pool_row_cache_mb = 0;      // every answer's rows read again
  });
  TempDir other_dir;
  TestServer other(_postgres.empty() ? _dir.path() : other_dir.path(), with_store());
  const std::string token = other.make_player("p_far");
  const std::string admin = other.make_admin_account("far_overseer");
  server::IndexedStore& here = index(srv());
  const std::string filter = "round=7 && " + live::not_quarantined_clause();

  Reply made = other.post(TEAMS, Dict{{"user_id", "p_far"}, {"round", 7}, {"mmr", 1200}}, token);
  ASSERT_EQ(made.status, 200) << made.text;
  const std::string id = other.record_id(made);
  EXPECT_TRUE(ids(srv(), filter, "@random").empty()) << "not checked yet";
  ASSERT_EQ(here.refresh(), server::StoreStatus::OK);
  EXPECT_EQ(ids(srv(), filter, "@random"), std::set<std::string>{id});

  // Quarantined over there: never answered here, even before the check.
  ASSERT_EQ(other.patch(std::string(TEAMS) + "/" + id, Dict{{"quarantined", true}}, admin).status, 200);
  EXPECT_TRUE(ids(srv(), filter, "@random").empty());
  ASSERT_EQ(here.refresh(), server::StoreStatus::OK);
  EXPECT_EQ(ids(srv(), "round=7 && quarantined=true", "@random"), std::set<std::string>{id});

  // Deleted over there: the count tells, and the pool is read again.
  ASSERT_EQ(other.del(std::string(TEAMS) + "/" + id, token).status, 204);
  ASSERT_EQ(here.refresh(), server::StoreStatus::OK);
  EXPECT_TRUE(ids(srv(), "round=7", "@random").empty());
  EXPECT_EQ(here.indexed_rows("teams"), static_cast<int64_t>(pool_rows().size()));
}

// Rows kept from answers: this server's writes show in the next answer,
// another server's once the check has found them.
TEST_P(PoolIndexTest, RowsKeptFromAnswersFollowTheWritesTheIndexLearnsOf) {
  const auto shared = share_a_board();
  TestServer& other = *shared->other;
  const std::string &far_admin = shared->far_admin, &path = shared->path;
  auto names = [&] { return names_drawn("round=12 && quarantined!=true"); };
  using Names = std::vector<std::string>;
  EXPECT_EQ(names(), Names{"first"});
  ASSERT_EQ(srv().patch(path, Dict{{"display_name", "second"}}, _admin).status, 200);
  EXPECT_EQ(names(), Names{"second"});

  ASSERT_EQ(other.patch(path, Dict{{"display_name", "third"}}, far_admin).status, 200);
  EXPECT_EQ(names(), Names{"second"}) << "kept until the check";
  ASSERT_EQ(index(srv()).refresh(), server::StoreStatus::OK);
  EXPECT_EQ(names(), Names{"third"});
  ASSERT_EQ(other.patch(path, Dict{{"quarantined", true}}, far_admin).status, 200);
  ASSERT_EQ(index(srv()).refresh(), server::StoreStatus::OK);
  EXPECT_TRUE(names().empty());
  ASSERT_EQ(other.patch(path, Dict{{"quarantined", false}}, far_admin).status, 200);
  ASSERT_EQ(index(srv()).refresh(), server::StoreStatus::OK);
  EXPECT_EQ(names(), Names{"third"});

  // Deleted over there: the whole read that follows drops the rows it no longer finds.
  ASSERT_EQ(other.del(path, far_admin).status, 204);
  ASSERT_EQ(index(srv()).refresh(), server::StoreStatus::OK);
  EXPECT_TRUE(names().empty());
  ASSERT_EQ(srv().del(path, _admin).status, 404);
}

// A whole read of the pool (at start, then now and again) keeps every row it
// read, as it read it: rows never drawn are answered from memory after it, and
// a row another server changed unseen is answered as it now stands.
TEST_P(PoolIndexTest, AWholeReadKeepsTheRowsItRead) {
  const auto shared = share_a_board();
  TestServer& other = *shared->other;
  const std::string &far_admin = shared->far_admin, &path = shared->path;
  auto names = [&] { return names_drawn("round=12"); };
  using Names = std::vector<std::string>;
  EXPECT_EQ(names(), Names{"first"});
  ASSERT_EQ(other.patch(path, Dict{{"display_name", "second"}}, far_admin).status, 200);
  EXPECT_EQ(names(), Names{"first"}) << "kept until the index learns of the change";
  ASSERT_EQ(index(srv()).refresh(true), server::StoreStatus::OK);
  EXPECT_EQ(names(), Names{"second"});
  // Answered from what the read kept, the row reads as the record route answers it.
  Reply listed = srv().list("teams", {{"filter", "round=12"}, {"sort", "@random"}}, _admin);
  Reply one = srv().get(path, _admin);
  ASSERT_EQ(one.status, 200) << one.text;
  ASSERT_EQ(dict_array(listed.body, "items").size(), 1u) << listed.text;
  EXPECT_EQ(dict_array(listed.body, "items")[0], one.body);

  server::RecordStore& store = srv().server().store();
  const server::CollectionSpec& teams = *srv().server().schema().find("teams");
  const server::FilterParse round = server::parse_filter("round=2");
  server::ListQuery draw = random_draw(round, 500);
  server::ListResult page;
  bool refused = false;
  EXPECT_EQ(without_waiting([&] { return store.list(teams, draw, page); }, refused), server::StoreStatus::OK);
  EXPECT_FALSE(refused) << "rows never drawn were held from the whole read";
  EXPECT_FALSE(page.items.empty());

  // A pool of several pages is read whole, each row once.
  const std::string now = server::RecordApi::timestamp_now();
  ASSERT_EQ(store.transact([&](server::RecordStore& unit) {
    for (int i = 0; i < 1203; ++i) {
      Dict row = {{"id", server::random_id()}, {"created", now}, {"updated", now},
                  {"user_id", "u_many"},       {"round", 30},    {"team_data", {{"wins", i}}}};
      if (auto s = unit.insert(teams, row); s != server::StoreStatus::OK) return s;
    }
    return server::StoreStatus::OK;
  }),
            server::StoreStatus::OK);
  const int64_t before = index(srv()).indexed_rows("teams");
  ASSERT_EQ(index(srv()).refresh(true), server::StoreStatus::OK);
  EXPECT_EQ(index(srv()).indexed_rows("teams"), before);
  const server::FilterParse many = server::parse_filter("round=30");
  draw = random_draw(many, 2000);
  page = {};
  EXPECT_EQ(without_waiting([&] { return store.list(teams, draw, page); }, refused), server::StoreStatus::OK);
  EXPECT_FALSE(refused);
  // Rows held are answered as their record texts, the JSON fields left out of the items.
  ASSERT_EQ(page.texts.size(), page.items.size());
  std::set<int64_t> wins;
  for (size_t i = 0; i < page.items.size(); ++i) {
    EXPECT_EQ(dict_get(page.items[i], "team_data"), nullptr);
    Dict record;
    ASSERT_TRUE(page.texts[i] && parse_json(*page.texts[i], record));
    EXPECT_EQ(dict_str(record, "id"), dict_str(page.items[i], "id"));
    EXPECT_EQ(dict_str(record, "collectionName"), "teams");
    wins.insert(dict_int(dict_object(record, "team_data"), "wins", -1));
  }
  EXPECT_EQ(page.items.size(), 1203u);
  EXPECT_EQ(wins.size(), 1203u);
}

// What a thread that must not wait for the database is answered: a draw
// whose rows are all held, and nothing that would need the database.
TEST_P(PoolIndexTest, AThreadThatMustNotWaitIsAnsweredOnlyFromMemory) {
  server::RecordStore& store = srv().server().store();
  const server::CollectionSpec& teams = *srv().server().schema().find("teams");
  const server::CollectionSpec& saves = *srv().server().schema().find("saves");
  EXPECT_TRUE(store.may_list_from_memory("teams"));
  EXPECT_FALSE(store.may_list_from_memory("saves"));
  const server::FilterParse round = server::parse_filter("round=2");
  const server::ListQuery draw = random_draw(round, 500);
  server::ListResult page;
  bool refused = false;
  EXPECT_EQ(without_waiting([&] { return store.list(teams, draw, page); }, refused), server::StoreStatus::UNAVAILABLE)
      << "no row held yet";
  EXPECT_TRUE(refused);

  server::ListResult read;
  ASSERT_EQ(store.list(teams, draw, read), server::StoreStatus::OK);
  ASSERT_FALSE(read.items.empty());
  EXPECT_EQ(without_waiting([&] { return store.list(teams, draw, page); }, refused), server::StoreStatus::OK);
  EXPECT_FALSE(refused);
  EXPECT_EQ(page.items.size(), read.items.size());

  // Everything else would wait, and is refused.
  server::ListQuery sorted = draw;
  sorted.sort = {{"mmr", false}};
  Dict row;
  const std::vector<std::pair<const char*, std::function<server::StoreStatus()>>> calls = {
      {"a sorted list", [&] { return store.list(teams, sorted, page); }},
      {"another collection", [&] { return store.list(saves, draw, page); }},
      {"a read by id", [&] { return store.get(teams, dict_str(read.items.front(), "id"), "", row); }},
      {"a unit of work", [&] { return store.transact([](server::RecordStore&) { return server::StoreStatus::OK; }); }},
  };
  for (const auto& [what, call] : calls) {
    EXPECT_EQ(without_waiting(call, refused), server::StoreStatus::UNAVAILABLE) << what;
    EXPECT_TRUE(refused) << what;
  }
  // The thread waits again once it says it may.
  EXPECT_EQ(store.list(teams, sorted, page), server::StoreStatus::OK);
}

TEST_P(PoolIndexTest, TheTimerChecksTheStoreByItself) {
  start([](server::ServerConfig& c) { c.pool_index_refresh_ms = 50; });
  TempDir other_dir;
  TestServer other(_postgres.empty() ? _dir.path() : other_dir.path(), with_store());
  const std::string token = other.make_player("p_far");
  Reply made = other.post(TEAMS, Dict{{"user_id", "p_far"}, {"round", 8}}, token);
  ASSERT_EQ(made.status, 200) << made.text;
  // The timer runs on the real clock, on its own thread.
  EXPECT_TRUE(wait_until([&] { return !ids(srv(), "round=8", "@random").empty(); }, std::chrono::seconds(5)));
}

TEST_P(PoolIndexTest, PagesAreUniformSamplesOfTheMatches) {
  // Ten matching rows, drawn three at a time: each should come up in about
  // 3/10 of the draws.
  const std::string filter = "round=1 && user_id~'bot_'";
  const auto all = ids(srv(), filter, "id");
  ASSERT_GE(all.size(), 8u);
  std::map<std::string, int> seen;
  constexpr int DRAWS = 600;
  for (int i = 0; i < DRAWS; ++i) {
    Reply reply = srv().list("teams", {{"filter", filter}, {"sort", "@random"}, {"perPage", "3"}}, _admin);
    ASSERT_EQ(reply.status, 200);
    const auto items = dict_array(reply.body, "items");
    ASSERT_EQ(items.size(), 3u);
    std::set<std::string> page;
    for (const auto& item : items) page.insert(dict_str(item, "id"));
    ASSERT_EQ(page.size(), 3u) << "a row twice on one page";
    for (const auto& id : page) ++seen[id];
  }
  const double expected = DRAWS * 3.0 / static_cast<double>(all.size());
  for (const auto& id : all) {
    SCOPED_TRACE(id);
    EXPECT_GT(seen[id], expected * 0.6);
    EXPECT_LT(seen[id], expected * 1.4);
  }
}

// The picked rows are read one by one; a page of them is still cut where
// the store would cut it, and small rows never are.
TEST_P(PoolIndexTest, PagesOfLargeRowsStopAtTheListBound) {
  TestServer& on = start([](server::ServerConfig& c) { c.max_list_bytes = 10000; });
  const std::string token = on.make_player("p1");
  for (int i = 0; i < 6; ++i) {
    Dict large = {{"user_id", "p1"}, {"round", 7}, {"team_data", {{"a", std::string(3000, 'x')}}}};
    ASSERT_EQ(on.post(TEAMS, large, token).status, 200);
    Dict small = {{"user_id", "p1"}, {"round", 8}, {"team_data", {{"a", 1e300}, {"b", {1, 2, 3}}}}};
    ASSERT_EQ(on.post(TEAMS, small, token).status, 200);
  }
  struct Case {
    int round;
    size_t rows;  // about 3,100 bytes a large row: three fit
  };
  for (const Case& c : {Case{7, 3}, Case{8, 5}}) {
    SCOPED_TRACE(c.round);
    const int64_t answers = index(on).index_answers();
    Reply page = on.list(
        "teams", {{"filter", "round=" + std::to_string(c.round)}, {"sort", "@random"}, {"perPage", "5"}}, _admin);
    ASSERT_EQ(page.status, 200) << page.text;
    EXPECT_EQ(index(on).index_answers() - answers, 1);
    const auto items = dict_array(page.body, "items");
    EXPECT_EQ(items.size(), c.rows);
    std::set<std::string> distinct;
    for (const auto& item : items) {
      EXPECT_EQ(dict_int(item, "round"), c.round);
      distinct.insert(dict_str(item, "id"));
    }
    EXPECT_EQ(distinct.size(), items.size());
  }
}

TEST_P(PoolIndexTest, OtherPlayersSeeTheSameRowsAsFromTheStore) {
  // A player (not an administrator) draws from the index; the rows he gets
  // are whole rows, as the store path answers them.
  const std::string token = srv().make_player("p_viewer");
  Reply drawn = srv().list("teams", {{"filter", "round=2"}, {"sort", "@random"}, {"perPage", "5"}}, token);
  ASSERT_EQ(drawn.status, 200) << drawn.text;
  ASSERT_EQ(dict_array(drawn.body, "items").size(), 5u);
  for (const auto& item : dict_array(drawn.body, "items")) {
    Reply one = srv().get(std::string(TEAMS) + "/" + dict_str(item, "id"), token);
    ASSERT_EQ(one.status, 200);
    EXPECT_EQ(item, one.body);
  }
  EXPECT_EQ(dict_int(drawn.body, "totalItems"), 24);
  EXPECT_EQ(dict_int(drawn.body, "perPage"), 5);
}

// A pool written faster than a check reads its changed rows (this server's
// own writes among them) is read whole by the check; the checks then rest
// a while, so that back-to-back whole reads of a growing pool never take a
// thread, and another server's write shows after the rest.
TEST(PoolIndexChecks, RestAfterAWholeReadThatTooManyChangedRowsCalledFor) {
  TempDir dir;
  server::Schema schema;
  std::string error;
  ASSERT_TRUE(schema.load(server::builtin_schema_text(), error)) << error;
  const server::CollectionSpec& teams = *schema.find("teams");
  server::PoolIndexSettings settings;
  settings.collections = {"teams"};
  settings.refresh_ms = 0;  // checked by hand below
  settings.rebuild_seconds = 0;
  settings.max_changed_rows = 10;
  server::ManualClock clock;
  settings.clock = &clock;
  const std::string path = (dir / "kelvari.db").string();
  server::IndexedStore here(std::make_unique<server::SqliteStore>(path), settings);
  ASSERT_TRUE(here.open(schema, error)) << error;
  server::SqliteStore elsewhere(path);
  ASSERT_TRUE(elsewhere.open(schema, error)) << error;
  auto write_boards = [&](server::RecordStore& store, int count) {
    for (int i = 0; i < count; ++i) {
      const std::string now = server::RecordApi::timestamp_now();
      ASSERT_EQ(store.insert(teams, Dict{{"id", server::random_id()},
                                         {"created", now},
                                         {"updated", now},
                                         {"user_id", "p_busy"},
                                         {"round", 3}}),
                server::StoreStatus::OK);
    }
  };
  // A board from elsewhere, found by a whole read (the index held no stamp
  // to read changes after).
  write_boards(elsewhere, 1);
  ASSERT_EQ(here.refresh(), server::StoreStatus::OK);
  const int64_t before = here.whole_reads();
  EXPECT_EQ(here.indexed_rows("teams"), 1);

  write_boards(here, 30);
  write_boards(elsewhere, 1);
  ASSERT_EQ(here.refresh(), server::StoreStatus::OK);
  EXPECT_EQ(here.whole_reads(), before + 1) << "31 changed rows, 10 read: the pool is read whole";
  EXPECT_EQ(here.indexed_rows("teams"), 32);

  write_boards(here, 30);
  write_boards(elsewhere, 1);
  ASSERT_EQ(here.refresh(), server::StoreStatus::OK);
  EXPECT_EQ(here.whole_reads(), before + 1) << "resting";
  EXPECT_EQ(here.indexed_rows("teams"), 62) << "this server's writes are in the index at once";

  clock.advance(std::chrono::milliseconds(999));
  ASSERT_EQ(here.refresh(), server::StoreStatus::OK);
  EXPECT_EQ(here.whole_reads(), before + 1) << "still resting";
  EXPECT_EQ(here.indexed_rows("teams"), 62);
  clock.advance(std::chrono::milliseconds(1));
  ASSERT_EQ(here.refresh(), server::StoreStatus::OK);
  EXPECT_EQ(here.whole_reads(), before + 2);
  EXPECT_EQ(here.indexed_rows("teams"), 63) << "the other writer's board, after the rest";
  here.close();
}

// What lets a server alone on its file check without reading: the count of
// other writers' commits moves for another store's write on the same file
// and stays put for this store's own writes and for reads.
TEST(PoolIndexChecks, OnlyAnotherWritersCommitsMoveTheOutsideCount) {
  TempDir dir;
  server::Schema schema;
  std::string error;
  ASSERT_TRUE(schema.load(server::builtin_schema_text(), error)) << error;
  const server::CollectionSpec& teams = *schema.find("teams");
  const std::string path = (dir / "kelvari.db").string();
  server::SqliteStore here(path), elsewhere(path);
  ASSERT_TRUE(here.open(schema, error)) << error;
  ASSERT_TRUE(elsewhere.open(schema, error)) << error;
  auto board = [&] {
    const std::string now = server::RecordApi::timestamp_now();
    return Dict{{"id", server::random_id()}, {"created", now}, {"updated", now}, {"user_id", "p_one"}, {"round", 3}};
  };
  const std::optional<uint64_t> start = here.outside_writes();
  ASSERT_TRUE(start.has_value());
  ASSERT_EQ(here.insert(teams, board()), server::StoreStatus::OK);
  ASSERT_EQ(here.transact([&](server::RecordStore& unit) { return unit.insert(teams, board()); }),
            server::StoreStatus::OK);
  server::ListResult listed;
  ASSERT_EQ(here.list(teams, server::ListQuery{}, listed), server::StoreStatus::OK);
  EXPECT_EQ(here.outside_writes(), start) << "this store's own writes and reads";
  ASSERT_EQ(elsewhere.insert(teams, board()), server::StoreStatus::OK);
  const std::optional<uint64_t> moved = here.outside_writes();
  EXPECT_NE(moved, start) << "another store's write";
  EXPECT_EQ(here.outside_writes(), moved) << "asked again with nothing written";
  here.close();
  EXPECT_EQ(here.outside_writes(), std::nullopt) << "closed";
  elsewhere.close();
}

// The checks' count and newest stamp, asked of SQLite as two aggregates,
// must answer what a page sorted by "updated" answers, through inserts out of
// stamp order, a change that makes an old row the newest, and removals.
TEST(PoolIndexChecks, TheCountAndNewestStampMatchTheSortedPage) {
  TempDir dir;
  server::Schema schema;
  std::string error;
  ASSERT_TRUE(schema.load(server::builtin_schema_text(), error)) << error;
  const server::CollectionSpec& teams = *schema.find("teams");
  server::SqliteStore store((dir / "kelvari.db").string());
  ASSERT_TRUE(store.open(schema, error)) << error;
  auto expect_alike = [&](const char* when, int64_t rows, const std::string& stamp) {
    int64_t count = -1, by_page = -1;
    std::string newest = "?", newest_by_page = "?";
    ASSERT_EQ(store.count_and_newest(teams, count, newest), server::StoreStatus::OK) << when;
    ASSERT_EQ(store.RecordStore::count_and_newest(teams, by_page, newest_by_page), server::StoreStatus::OK) << when;
    EXPECT_EQ(count, rows) << when;
    EXPECT_EQ(newest, stamp) << when;
    EXPECT_EQ(count, by_page) << when;
    EXPECT_EQ(newest, newest_by_page) << when;
  };
  expect_alike("empty", 0, "");
  const char* stamps[] = {"2026-05-01 10:00:00.000Z", "2026-07-09 08:30:00.000Z", "2026-03-15 23:59:59.999Z"};
  std::vector<std::string> ids;
  for (const char* stamp : stamps) {
    ids.push_back(server::random_id());
    ASSERT_EQ(store.insert(teams, Dict{{"id", ids.back()}, {"created", stamp}, {"updated", stamp},
                                       {"user_id", "p_" + std::to_string(ids.size())}, {"round", 3}}),
              server::StoreStatus::OK);
  }
  expect_alike("three boards, the newest second", 3, stamps[1]);
  Dict changed;
  ASSERT_EQ(store.update(teams, ids[2], "", Dict{{"updated", "2026-08-01 00:00:00.000Z"}, {"round", 4}}, changed),
            server::StoreStatus::OK);
  expect_alike("the oldest changed last", 3, "2026-08-01 00:00:00.000Z");
  ASSERT_EQ(store.remove(teams, ids[2], ""), server::StoreStatus::OK);
  expect_alike("the newest removed", 2, stamps[1]);
  store.close();
}

}  // namespace
}  // namespace kelvari::testkit
