// The dashboard's fetches against our server on a free port, behind a fault
// proxy: one sign-in per session, the six aggregates into the cache, a
// missing power route, a failing event route, an expired token, a silent
// server, a cancel, a wrong pass phrase and a clear-text credentials file.
// And the routes as the dashboard reads them: the shapes, the administrator
// check, the bounded parameters and the dashboard's own MMR brackets.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "backend/backend_bench.h"
#include "dashboard/session.h"
#include "dashboard_fixture.h"
#include "engine/core/files.h"
#include "engine/core/numbers.h"
#include "engine/core/scheduler.h"
#include "game/database/balance_version.h"
#include "server/http_server.h"
#include "server/record_api.h"

namespace kelvari::dashboard {
namespace {

using testkit::Backend;
using testkit::Fault;
using testkit::FaultRule;

constexpr const char* ADMIN_EMAIL = "balance@kelvari.test";
constexpr const char* ADMIN_PASSWORD = "a long administrator password";
constexpr const char* PASSPHRASE = "tide pools at dawn";
constexpr const char* SIGN_IN = "/api/admins/auth-with-password";
// Used as a prefix when requests are counted, so one count covers all the dashboard's routes,
// combos and outliers included.
constexpr const char* ROUTES = "/api/dashboard/";

// Statistics rows and run logs of one version: boards at the bracket edges
// of the dashboard (999, 1000, 3000, 4200) and run logs with trainers,
// trinkets, events and species.
void seed(Backend& backend, int64_t version) {
  // Builds a team_data value. All creatures are level 1 and not shiny, so the boards differ only
  // in species, trainer and trinkets.
  auto board = [](std::vector<const char*> species, const char* trainer, std::vector<const char*> trinkets) {
    Dict slots = Dict::array(), ids = Dict::array();
    for (const char* s : species) slots.push_back(Dict{{"species_id", s}, {"level", 1}, {"is_shiny", false}});
    for (const char* t : trinkets) ids.push_back(t);
    return Dict{{"board", slots}, {"trainer_id", trainer}, {"trinket_ids", ids}};
  };
  struct Row {
    int round;
    int mmr;
    bool won;
    double power;
    double duration;
    Dict team;
  };
  // Three boards lie at 3000 or above, which the tests count on. Among these, the wins of 2.5 and
  // 1.8 seconds are fast wins under the 3.0 second limit; the 1.5 second board is a loss and does
  // not count as one. The board of round 7 lies outside the early rounds 1 to 6.
  const Row rows[] = {
      {1, 999, true, 100, 5.0, board({"ember", "tide"}, "ranger", {"lucky_coin"})},
      {1, 1000, false, 200, 1.5, board({"ember"}, "ranger", {})},
      {1, 3000, true, 300, 2.5, board({"moss", "tide"}, "sage", {"iron_bell"})},
      {1, 4200, true, 400, 1.8, board({"ember", "moss"}, "sage", {"lucky_coin"})},
      {7, 3100, false, 150, 4.0, board({"tide"}, "ranger", {})},
  };
  for (const Row& r : rows) {
    const testkit::BenchReply made = backend.admin(
        "POST", "/api/collections/team_stats/records",
        Dict{{"version", version}, {"round", r.round}, {"mmr", r.mmr}, {"won", r.won}, {"is_endless", false},
             {"set_id", "starter"}, {"mode", "ranked"}, {"team_data", r.team}, {"power_level", r.power},
             {"battle_duration", r.duration}});
    ASSERT_EQ(made.status, 200) << to_json(made.body);
  }
  // One run log and one trainer selection on each side of the balance scope's lower bound: 1000 is
  // below 1800 and 3000 above it.
  for (int mmr : {1000, 3000}) {
    const testkit::BenchReply run = backend.admin(
        "POST", "/api/collections/run_results/records",
        Dict{{"version", version}, {"trainer_id", "ranger"}, {"wins", 10}, {"trinket_ids", {"lucky_coin"}},
             {"event_picks", Dict::array({Dict{{"event_id", "old_well"}, {"choice_index", 1}}})},
             {"monster_species_ids", {"ember", "tide"}}, {"mode", "ranked"}, {"mmr", mmr}});
    ASSERT_EQ(run.status, 200) << to_json(run.body);
    const testkit::BenchReply pick = backend.admin(
        "POST", "/api/collections/trainer_selections/records",
        Dict{{"version", version}, {"offered_trainers", {"ranger", "sage"}}, {"picked_trainer", "ranger"},
             {"mode", "ranked"}, {"mmr", mmr}});
    ASSERT_EQ(pick.status, 200) << to_json(pick.body);
  }
}

// Joins a real server, the fault proxy in front of it, one HttpClient and one model, all driven
// from the test's own thread. A test makes a session from options(), starts fetches as tasks, ends
// them with run(), and then reads the model's texts and the proxy's request counts. Sessions made
// in one test share the model, so a later one finds what an earlier one left there.
class DashboardAgainstServer : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(backend.server().api().create_admin(ADMIN_EMAIL, ADMIN_PASSWORD, error)) << error;
    seed(backend, BALANCE_VERSION);
    data = user_data_dir();
    // The credentials are sealed with PASSPHRASE, so a session can open them only when the member
    // passphrase still holds that text.
    ASSERT_TRUE(write_credentials(data / CREDENTIALS_FILE_NAME, {ADMIN_EMAIL, ADMIN_PASSWORD}, PASSPHRASE));
  }

  SessionOptions options(double timeout_sec = 30.0) {
    SessionOptions o;
    // The address is the proxy's, not the server's own port; otherwise neither the fault rules nor
    // the request counts would see the traffic.
    o.base_url = backend.primary().url();
    o.credentials_path = data / CREDENTIALS_FILE_NAME;
    o.plain_credentials_path = data / PLAIN_CREDENTIALS_FILE_NAME;
    o.cache_path = data / CACHE_FILE_NAME;
    o.timeout_sec = timeout_sec;
    // The answer is read from the fixture at the moment of asking, so a test can change passphrase
    // between two fetches. The coroutine reaches the fixture through the lambda's captured
    // pointer, so the stored callable has to live until the coroutine ends.
    o.ask_passphrase = [this]() -> Task<std::optional<std::string>> {
      ++asked;
      co_return passphrase;
    };
    return o;
  }

  // Drives the client and the frames until every task has ended.
  void run(std::vector<Task<void>*> tasks) {
    // This limit is shorter than the default request timeout of 30 seconds. A request that hangs
    // under the default options therefore fails here, not through the session's own timeout.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    auto all_done = [&] {
      for (Task<void>* t : tasks)
        if (!t->done()) return false;
      return true;
    };
    while (!all_done() && std::chrono::steady_clock::now() < until) {
      // Both steps are needed on each pass: the first lets the client's transfers move on, the
      // second lets the waiting tasks continue.
      http.wait(0.005);
      Scheduler::main().advance_frame(0.005);
    }
    // A failure here leaves only run(); the test body goes on with a task that has not ended.
    ASSERT_TRUE(all_done()) << "a fetch never ended";
  }
  void run(Task<void>& task) { run(std::vector<Task<void>*>{&task}); }

  // The count is taken at the proxy and includes requests that a fault rule answers in the
  // server's place.
  int sign_ins() { return backend.primary().requests("POST", SIGN_IN); }
  int aggregates() { return backend.primary().requests("GET", ROUTES); }

  Backend backend;
  HttpClient http;
  std::filesystem::path data;
  DashboardModel model{testing::fixture_catalog()};
  // An empty optional stands for a user who gives no pass phrase.
  std::optional<std::string> passphrase = std::string(PASSPHRASE);
  int asked = 0;
};

TEST_F(DashboardAgainstServer, AFetchWritesTheCacheAndASecondSignsInNoMore) {
  DashboardSession session(model, http, options());
  // The fetch asks for BALANCE_VERSION, while the expected texts in these tests spell the version
  // out as 28. Raising the constant means changing those texts too.
  Task<void> first = session.fetch_main(BALANCE_VERSION);
  run(first);
  // Boards from MMR 3000, 3100 and 4200 are bracket 6, inside the balance scope.
  EXPECT_EQ(model.status().rfind("Fetched v28: Ranked 1800+ (balance) — 3 boards, ", 0), 0u) << model.status();
  EXPECT_EQ(sign_ins(), 1);
  EXPECT_EQ(aggregates(), 6);
  EXPECT_TRUE(session.log_lines().empty());
  // The cache holds what was fetched and loads alone.
  DashboardModel reloaded{testing::fixture_catalog()};
  // The second model gets its data from the file alone, so equal text on the power tab shows that
  // the cache is enough to rebuild it.
  ASSERT_TRUE(reloaded.load_cache(data / CACHE_FILE_NAME)) << reloaded.status();
  EXPECT_EQ(reloaded.output_markup(Tab::POWER), model.output_markup(Tab::POWER));

  Task<void> second = session.fetch_main(BALANCE_VERSION);
  run(second);
  EXPECT_EQ(sign_ins(), 1);
  // Six more requests and no new sign-in: the token is kept between fetches, but the aggregates
  // are asked for afresh.
  EXPECT_EQ(aggregates(), 12);
  EXPECT_EQ(asked, 1) << "the pass phrase is asked once per session";
}

TEST_F(DashboardAgainstServer, TwoQuickPressesSendOneSignInAndSixRequests) {
  DashboardSession session(model, http, options());
  // All three tasks are started before run() drives a single frame, so the second and third find
  // the first one still under way and have to end without sending anything.
  Task<void> a = session.fetch_main(BALANCE_VERSION);
  Task<void> b = session.fetch_main(BALANCE_VERSION);
  Task<void> combos = session.fetch_combos(BALANCE_VERSION);
  run({&a, &b, &combos});
  EXPECT_EQ(sign_ins(), 1);
  // The prefix also covers the combo route, so a count of 6 proves that the combo press sent no
  // request either.
  EXPECT_EQ(aggregates(), 6);
  EXPECT_EQ(model.output_markup(Tab::COMBOS), combos_initial_text()) << "the combo press came while a fetch ran";
}

TEST_F(DashboardAgainstServer, AMissingPowerRouteStillSucceedsWithOneLogLine) {
  // The power route is the one aggregate that may be missing. The same 404 on the event route
  // fails the whole fetch.
  backend.primary().add_rule(FaultRule{"GET", "/api/dashboard/power_stats", Fault::FORCE_STATUS, -1, 404});
  DashboardSession session(model, http, options());
  Task<void> fetch = session.fetch_main(BALANCE_VERSION);
  run(fetch);
  EXPECT_EQ(model.status().rfind("Fetched v28: ", 0), 0u) << model.status();
  EXPECT_EQ(session.log_lines(),
            std::vector<std::string>{"Dashboard fetch failed: /api/dashboard/power_stats?version=28 code=404"});
  Dict cache;
  ASSERT_TRUE(read_json_file(data / CACHE_FILE_NAME, cache));
  // The missing answer is stored as an empty object, so the key is still there when the cache is
  // read back.
  EXPECT_EQ(to_json(cache["raw"]["power"]), "{}");
  EXPECT_NE(model.output_markup(Tab::POWER).find("The power_stats route did not answer."), std::string::npos);
}

TEST_F(DashboardAgainstServer, AFailingEventRouteFailsTheFetchAndKeepsTheData) {
  DashboardSession session(model, http, options());
  // A good fetch comes first, so that there are tables and a cache file for the failing one to
  // leave alone.
  Task<void> first = session.fetch_main(BALANCE_VERSION);
  run(first);
  const std::string trainers = model.output_markup(Tab::TRAINERS);
  ASSERT_NE(trainers.find("RANGER"), std::string::npos) << trainers;
  const std::string cached = read_text_file(data / CACHE_FILE_NAME).value_or("");

  backend.primary().add_rule(FaultRule{"GET", "/api/dashboard/event_stats", Fault::FORCE_STATUS, -1, 404});
  Task<void> second = session.fetch_main(BALANCE_VERSION);
  run(second);
  EXPECT_EQ(model.status(), "[color=red]Fetch failed. See output log.[/color]");
  // Five of the six routes answered, yet none of their data may be taken over: tabs and cache
  // change together or not at all.
  EXPECT_EQ(model.output_markup(Tab::TRAINERS), trainers);
  EXPECT_EQ(read_text_file(data / CACHE_FILE_NAME).value_or(""), cached);
  EXPECT_EQ(aggregates(), 12) << "the rest of the series is still asked for";
}

TEST_F(DashboardAgainstServer, AnExpiredTokenSignsInOnceAgainAndRetriesThatRequest) {
  DashboardSession session(model, http, options());
  Task<void> first = session.fetch_main(BALANCE_VERSION);
  run(first);
  // The server turns the held token away once, as it does an expired one.
  backend.primary().add_rule(FaultRule{"GET", "/api/dashboard/trainer_stats", Fault::FORCE_STATUS, 1, 401});
  Task<void> second = session.fetch_main(BALANCE_VERSION);
  run(second);
  EXPECT_EQ(model.status().rfind("Fetched v28: ", 0), 0u) << model.status();
  EXPECT_EQ(sign_ins(), 2);
  // Six requests of the first fetch, six of the second and one repeat of trainer_stats make 13.
  // Starting the whole series again would give more.
  EXPECT_EQ(aggregates(), 13);
  EXPECT_EQ(asked, 1) << "the credentials stay open for the session";
}

TEST_F(DashboardAgainstServer, ASilentServerTimesOutAndACancelEndsTheFetch) {
  backend.primary().add_rule(FaultRule{"GET", "/api/dashboard/monster_stats", Fault::SILENT});
  // At 0.3 seconds the session gives up long before the 20 second limit of run().
  DashboardSession session(model, http, options(0.3));
  Task<void> fetch = session.fetch_main(BALANCE_VERSION);
  run(fetch);
  EXPECT_FALSE(session.fetching());
  EXPECT_EQ(model.status(), "[color=red]Fetch failed. See output log.[/color]");
  ASSERT_FALSE(session.log_lines().empty());
  // Only the first line is compared, as further lines may follow it. Code 0 stands for a request
  // that got no HTTP status at all.
  EXPECT_EQ(session.log_lines().front(),
            "Dashboard fetch failed: /api/dashboard/monster_stats?version=28 code=0 (no answer within the time limit)");

  DashboardSession patient(model, http, options(30.0));
  Task<void> waiting = patient.fetch_outliers(BALANCE_VERSION);
  // The cancel is meant to come after the sign-in, with the outlier request sent, so frames are
  // driven until the proxy has counted that request. The 400 passes keep the loop from running on
  // for ever.
  for (int i = 0; i < 400 && !backend.primary().requests("GET", "/api/dashboard/outlier_stats"); ++i) {
    http.wait(0.005);
    Scheduler::main().advance_frame(0.005);
  }
  backend.primary().add_rule(FaultRule{"GET", "/api/dashboard/outlier_stats", Fault::SILENT});
  patient.cancel();
  run(waiting);
  EXPECT_FALSE(patient.fetching());
}

TEST_F(DashboardAgainstServer, AWrongPassPhraseOrNoneSendsNothing) {
  passphrase = "not the phrase";
  DashboardSession session(model, http, options());
  Task<void> fetch = session.fetch_main(BALANCE_VERSION);
  run(fetch);
  EXPECT_EQ(model.status(), "[color=red]The pass phrase does not open the admin creds; nothing was sent.[/color]");
  // The same session is used again, and the different status that follows shows that it asked anew
  // and did not hold on to the wrong phrase.
  passphrase.reset();
  Task<void> combos = session.fetch_combos(BALANCE_VERSION);
  run(combos);
  EXPECT_EQ(model.status(), "[color=red]No pass phrase given; nothing was sent.[/color]");
  // A combo fetch reports a failed sign-in on its own tab as well, where the main fetch above is
  // checked by the status line alone.
  EXPECT_EQ(model.output_markup(Tab::COMBOS), "[color=red]Sign-in failed: the status line says why.[/color]");
  EXPECT_EQ(sign_ins() + aggregates(), 0);
}

TEST_F(DashboardAgainstServer, TheClearTextCredentialsFileIsRefused) {
  // With the sealed file gone, the clear-text one is all the session can find.
  std::filesystem::remove(data / CREDENTIALS_FILE_NAME);
  ASSERT_TRUE(write_file_atomic(data / PLAIN_CREDENTIALS_FILE_NAME,
                                to_json(Dict{{"email", ADMIN_EMAIL}, {"password", ADMIN_PASSWORD}})));
  DashboardSession session(model, http, options());
  Task<void> fetch = session.fetch_main(BALANCE_VERSION);
  run(fetch);
  EXPECT_NE(model.status().find("holds the password in clear text and is not used"), std::string::npos)
      << model.status();
  // The refusal comes before the question for a pass phrase, so the user is not asked in vain.
  EXPECT_EQ(asked, 0);
  EXPECT_EQ(sign_ins() + aggregates(), 0);
}

TEST_F(DashboardAgainstServer, ASignInAnsweredWithoutATokenSaysSo) {
  // The rule answers the sign-in with status 200 and the body {}, so the status alone would look
  // like a success; only the absent token gives it away.
  backend.primary().add_rule(FaultRule{"POST", SIGN_IN, Fault::FORCE_STATUS, -1, 200, 0, 0, "", "", "{}"});
  DashboardSession session(model, http, options());
  Task<void> outliers = session.fetch_outliers(BALANCE_VERSION);
  run(outliers);
  EXPECT_EQ(model.status(), "[color=red]Admin auth failed (no token).[/color]");
  EXPECT_EQ(model.output_markup(Tab::OUTLIERS), "[color=red]Sign-in failed: the status line says why.[/color]");
  // The failed sign-in must also clear the running state, because a press is ignored while a fetch
  // is running.
  EXPECT_FALSE(session.fetching());
}

TEST_F(DashboardAgainstServer, ACacheThatCannotBeWrittenDoesNotHideFreshData) {
  SessionOptions o = options();
  ASSERT_TRUE(write_file_atomic(data / "not_a_folder", "x"));
  // The cache's parent is a regular file, so no file can be created below it, whatever rights the
  // test runs with.
  o.cache_path = data / "not_a_folder" / CACHE_FILE_NAME;
  DashboardSession session(model, http, o);
  Task<void> fetch = session.fetch_main(BALANCE_VERSION);
  run(fetch);
  EXPECT_EQ(model.status().rfind("Fetched v28: ", 0), 0u) << model.status();
  // The failure is added to the success status as a note and does not replace it, and the tabs
  // show the new data.
  EXPECT_NE(model.status().find("(cache not written: "), std::string::npos) << model.status();
  EXPECT_NE(model.output_markup(Tab::TRAINERS).find("RANGER"), std::string::npos);
}

TEST_F(DashboardAgainstServer, CombosAndOutliersFromTheirOwnRoutes) {
  DashboardSession session(model, http, options());
  Task<void> main = session.fetch_main(BALANCE_VERSION);
  run(main);
  // Within the scope each pair of species occurs on one board only, moss with tide at 3000 and
  // ember with moss at 4200, so a higher minimum would leave the list empty.
  model.filters.combo_min_count = 1;
  Task<void> combos = session.fetch_combos(BALANCE_VERSION);
  run(combos);
  EXPECT_NE(model.output_markup(Tab::COMBOS).find("--- EARLY (rounds 1-6) ---"), std::string::npos)
      << model.output_markup(Tab::COMBOS);
  model.on_outlier_selection_changed(1);
  // The seed is small, so the cohort minimum is lowered to let its boards be compared at all.
  model.filters.outlier_min_cohort = 2;
  Task<void> outliers = session.fetch_outliers(BALANCE_VERSION);
  run(outliers);
  EXPECT_NE(model.output_markup(Tab::OUTLIERS).find("Fast wins — won inside 3.0s"), std::string::npos)
      << model.output_markup(Tab::OUTLIERS);
  EXPECT_EQ(backend.primary().requests("GET", "/api/dashboard/outlier_stats"), 1);
  // Three different fetches share one token.
  EXPECT_EQ(sign_ins(), 1);
}

// Runs played by the game's own round driver against the server, read back
// through the dashboard: the run-level tabs count every logged run.
TEST_F(DashboardAgainstServer, RunsPlayedAgainstTheServerAddUpOnTheTabs) {
  const std::filesystem::path tool = std::filesystem::current_path() / "tools" / "kelvari_tools";
  // The tool is a separate program, so without it the test is skipped, not failed.
  if (!std::filesystem::exists(tool)) GTEST_SKIP() << "kelvari_tools is not built beside the tests";
  // The tool is given the server's own port, so its requests pass by the proxy and do not enter
  // the counts.
  const std::string command = tool.string() + " play --runs 1 --seed 5 --server http://127.0.0.1:" +
                              std::to_string(backend.server_port()) + " > /dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  int64_t runs = 0, with_trainer = 0;
  // The expected totals are counted from the stored rows themselves, since the number of runs the
  // tool logs is not fixed here.
  for (const Dict& run : backend.rows("run_results")) {
    if (dict_int(run, "version") != BALANCE_VERSION) continue;
    ++runs;
    with_trainer += dict_str(run, "trainer_id").empty() ? 0 : 1;
  }
  // Two rows come from seed(), so anything above 2 was logged by the played runs.
  ASSERT_GT(runs, 2) << "the played runs logged their ends beside the seeded ones";

  model.filters.scope = 9;  // the played runs are casual: everything counts
  DashboardSession session(model, http, options());
  Task<void> fetch = session.fetch_main(BALANCE_VERSION);
  run(fetch);
  ASSERT_EQ(model.status().rfind("Fetched v28: Everything — ", 0), 0u) << model.status();
  int64_t trainer_runs = 0;
  for (const auto& [id, t] : model.tables().trainers.entries()) trainer_runs += t.runs;
  // The trainers tab can only count runs that name a trainer, while the two totals below take in
  // every run of this version.
  EXPECT_EQ(trainer_runs, with_trainer);
  EXPECT_EQ(model.tables().trinkets.total_runs, runs);
  EXPECT_EQ(model.tables().monster_runs.total_runs, runs);
  EXPECT_NE(model.output_markup(Tab::MONSTER_RUNS).find(format("Total runs sampled: %lld", static_cast<long long>(runs))),
            std::string::npos);
}

// ---- The routes as the dashboard reads them ----

class DashboardRouteContract : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(backend.server().api().create_admin(ADMIN_EMAIL, ADMIN_PASSWORD, error)) << error;
    seed(backend, BALANCE_VERSION);
    Dict answer;
    // The administrator has to exist before this sign-in, and the token it returns is what the
    // tests send along.
    ASSERT_EQ(post(SIGN_IN, Dict{{"identity", ADMIN_EMAIL}, {"password", ADMIN_PASSWORD}}, "", answer), 200);
    admin = dict_str(answer, "token");
    ASSERT_FALSE(admin.empty());
    Dict made;
    ASSERT_EQ(post("/api/collections/users/records",
                   Dict{{"username", "player"}, {"password", "a player password"}, {"passwordConfirm", "a player password"}},
                   "", made),
              200);
    Dict signed_in;
    ASSERT_EQ(post("/api/collections/users/auth-with-password",
                   Dict{{"identity", "player"}, {"password", "a player password"}}, "", signed_in),
              200);
    player = dict_str(signed_in, "token");
  }

  // Sends one request and drives it to its end on this thread. It returns the HTTP status, or 0
  // when the task is not done after 4000 passes.
  int request(HttpMethod method, const std::string& path, const std::string& body, const std::string& token,
              Dict& answer) {
    HttpRequest r;
    r.method = method;
    r.url = "http://127.0.0.1:" + std::to_string(backend.server_port()) + path;
    r.headers = {"Content-Type: application/json"};
    // An empty token sends no Authorization header at all, which is how the tests make a request
    // without a sign-in.
    if (!token.empty()) r.headers.push_back("Authorization: Bearer " + token);
    r.body = body;
    Task<HttpResponse> task = http.fetch(std::move(r));
    for (int i = 0; i < 4000 && !task.done(); ++i) {
      http.wait(0.005);
      Scheduler::main().advance_frame(0.005);
    }
    EXPECT_TRUE(task.done());
    if (!task.done()) return 0;
    const HttpResponse response = task.result();
    // Cleared first, so that the answer of an earlier call cannot show through when this body does
    // not parse.
    answer = Dict();
    parse_json(response.body, answer);
    return response.status;
  }
  int get(const std::string& path, const std::string& token, Dict& answer) {
    return request(HttpMethod::GET, path, "", token, answer);
  }
  int post(const std::string& path, const Dict& body, const std::string& token, Dict& answer) {
    return request(HttpMethod::POST, path, to_json(body), token, answer);
  }

  Backend backend;
  HttpClient http;
  std::string admin, player;
};

TEST_F(DashboardRouteContract, EveryRouteAnswersTheShapeTheReadersTakeAndOnlyToAnAdministrator) {
  // The limits are lowered so that the few seeded boards give combos and outliers; the test
  // requires filled arrays, not just present ones.
  Filters f;
  f.combo_min_count = 1;
  f.outlier_min_cohort = 2;
  f.outlier_selection = 1;  // fast wins: boards of this seed are listed under it
  struct Case {
    std::string path;
    std::vector<const char*> arrays;  // keys that must hold arrays; none: a bare array
  };
  // The order of the keys matters: the rows under the first key are the ones checked for mode and
  // mmr_bucket, such as cohorts for the power route. Rows under the second key are checked only
  // for being there.
  const Case cases[] = {
      {aggregate_path("monster_stats", BALANCE_VERSION), {"monsters", "totals"}},
      {aggregate_path("trainer_stats", BALANCE_VERSION), {}},
      {aggregate_path("trinket_stats", BALANCE_VERSION), {"totals", "trinkets"}},
      {aggregate_path("event_stats", BALANCE_VERSION), {"events", "options"}},
      {aggregate_path("monster_run_stats", BALANCE_VERSION), {"totals", "monsters"}},
      {aggregate_path("power_stats", BALANCE_VERSION), {"cohorts", "species"}},
      {combo_path(BALANCE_VERSION, f), {"totals", "pairs"}},
      {outlier_path(BALANCE_VERSION, f), {"boards", "cohorts"}},
  };
  for (const Case& c : cases) {
    Dict answer;
    // Without a token the answer is 401, with a player's token 403. Both are tried before the
    // administrator's request, which alone must get the data.
    EXPECT_EQ(get(c.path, "", answer), 401) << c.path;
    EXPECT_EQ(get(c.path, player, answer), 403) << c.path;
    ASSERT_EQ(get(c.path, admin, answer), 200) << c.path << " " << to_json(answer);
    // The trainer route has no object around its rows, so the answer itself is the array.
    if (c.arrays.empty()) {
      EXPECT_TRUE(answer.is_array()) << c.path;
      ASSERT_FALSE(answer.empty()) << c.path;
    }
    for (const char* key : c.arrays) {
      ASSERT_TRUE(answer.is_object()) << c.path;
      const Dict* list = dict_get(answer, key);
      ASSERT_TRUE(list && list->is_array()) << c.path << " " << key;
      EXPECT_FALSE(list->empty()) << c.path << " " << key;
    }
    // Every row carries the two fields the scope reads.
    const Dict& rows = c.arrays.empty() ? answer : answer[c.arrays.front()];
    for (const Dict& row : rows) {
      EXPECT_TRUE(dict_get(row, "mode") && dict_get(row, "mode")->is_string()) << c.path << " " << to_json(row);
      EXPECT_TRUE(dict_get(row, "mmr_bucket") && is_number(*dict_get(row, "mmr_bucket"))) << c.path;
    }
  }
}

TEST_F(DashboardRouteContract, BracketsAreTheDashboardsSevenSoBoardsFrom3000Stay) {
  Dict answer;
  ASSERT_EQ(get(aggregate_path("power_stats", BALANCE_VERSION), admin, answer), 200);
  // One bracket can be spread over several cohort rows, so their team counts are added up. A row
  // without the field would land under -9 and make the comparison fail.
  std::map<int64_t, int64_t> boards_by_bracket;
  for (const Dict& row : dict_array(answer, "cohorts"))
    boards_by_bracket[dict_int(row, "mmr_bucket", -9)] += dict_int(row, "teams");
  // 999 is bracket 0, 1000 bracket 1; 3000, 3100 and 4200 all bracket 6.
  EXPECT_EQ(boards_by_bracket, (std::map<int64_t, int64_t>{{0, 1}, {1, 1}, {6, 3}}));
}

TEST_F(DashboardRouteContract, ParametersOutsideTheirBoundsAreRefused) {
  const std::string v = "?version=" + std::to_string(BALANCE_VERSION);
  // Each path has a single bad value beside otherwise ordinary ones, so a 400 can be put down to
  // that parameter.
  const std::string bad[] = {
      "/api/dashboard/monster_stats?version=-1",
      "/api/dashboard/monster_stats?version=abc",
      "/api/dashboard/combo_stats" + v + "&kind=everything&min_count=25",
      "/api/dashboard/combo_stats" + v + "&kind=species&min_count=999999999999",
      "/api/dashboard/outlier_stats" + v + "&selection=drop&k_pct=130&max_ms=3000&min_cohort=20&limit=200",
      "/api/dashboard/outlier_stats" + v + "&selection=ratio&k_pct=-5&max_ms=3000&min_cohort=20&limit=200",
      "/api/dashboard/outlier_stats" + v + "&selection=ratio&k_pct=130&max_ms=3000&min_cohort=20&limit=99999999",
  };
  for (const std::string& path : bad) {
    Dict answer;
    // The administrator's token is sent so that the refusal comes from the parameter and not from
    // the check of who is asking.
    EXPECT_EQ(get(path, admin, answer), 400) << path << " " << to_json(answer);
  }
}

}  // namespace
}  // namespace kelvari::dashboard
