// The bot generator against our server behind the bench's fault proxy: a
// whole generation into the casual pool, the clearing of earlier bots over
// many pages, a player's sign-in and a player's token refused, refusals and
// busy answers counted apart, and the draws of a player's round that meet a
// bot by the live ladder and, through the round driver, by the opponent bundle.

#include <gtest/gtest.h>

#include "bots/gen_bots_run.h"
#include "dashboard/credentials.h"
#include "engine/core/files.h"
#include "engine/core/numbers.h"
#include "game/run/run_seeds.h"
#include "game/database/game_database.h"
#include "game/online/opponent_cache.h"
#include "game/rounds/round_driver.h"
#include "game/run/run_manager.h"
#include "game/storage/headless_services.h"
#include "server/bundle_publisher.h"
#include "online/online_fixture.h"
#include "server/http_server.h"
#include "server/record_api.h"
#include "support/temp_dir.h"

namespace kelvari::tools::bots {
namespace {

using testkit::BenchReply;
using testkit::Fault;
using testkit::FaultRule;

constexpr const char* ADMIN_EMAIL = "bots@kelvari.test";
constexpr const char* ADMIN_PASSWORD = "a long administrator password";
constexpr const char* PASSPHRASE = "tide pools at dawn";
// Both the request counts and the forced faults below are tied to this route.
constexpr const char* UPLOAD_ROUTE = "/api/kelvari/battle-upload";

// Gives the tests a server with one administrator, a credentials file holding the same account,
// and generator options wired to the fixture's HTTP client and frame step. Everything the
// generator prints is gathered in `lines`.
class GenBotsAgainstServer : public testkit::OnlineTest {
 protected:
  GenBotsAgainstServer()
      : OnlineTest("", [](server::ServerConfig& c) {
          // Smaller pages, so a clearing must read more than two of each pool.
          c.max_per_page = 200;
        }) {}
  void SetUp() override {
    OnlineTest::SetUp();
    services().create<GameDatabase>();
    std::string error;
    // The account must exist on the server as well as in the file: the generator signs in with
    // what it reads from the credentials. The player test later overwrites the file to break that
    // match.
    ASSERT_TRUE(backend.server().api().create_admin(ADMIN_EMAIL, ADMIN_PASSWORD, error)) << error;
    ASSERT_TRUE(dashboard::write_credentials(credentials(), {ADMIN_EMAIL, ADMIN_PASSWORD}, PASSPHRASE));
  }
  void TearDown() override { services().destroy<GameDatabase>(); }

  fs::path credentials() const { return _dir.path() / dashboard::CREDENTIALS_FILE_NAME; }

  // Builds `last_round` times `per_round` boards, since rounds start at 1: options(1, 20) asks for
  // 20. The callbacks capture the fixture, so the options must not outlive it. The fixed seed and
  // time keep the inputs equal from run to run.
  GenBotsOptions options(int last_round, int per_round) {
    GenBotsOptions o;
    o.server = backend.primary().url();
    o.first_round = 1;
    o.last_round = last_round;
    o.per_round = per_round;
    o.seed = 17;
    o.credentials_path = credentials();
    o.ask_passphrase = [this] {
      // Counted so that a test can prove the pass phrase was not requested again during a run.
      ++asked;
      return std::optional<std::string>(PASSPHRASE);
    };
    o.http = &http;
    o.frame = [this] { step(); };
    o.unix_seconds = 1700000000;
    // Normal and error output share one list, so `printed` cannot tell which of the two a line
    // came from.
    o.out = [this](const std::string& line) { lines.push_back(line); };
    o.err = [this](const std::string& line) { lines.push_back(line); };
    return o;
  }
  bool printed(const std::string& text) const {
    for (const std::string& line : lines)
      if (line.find(text) != std::string::npos) return true;
    return false;
  }
  // Every row, page by page.
  std::vector<Dict> pool(const char* collection) {
    // Pages count from 1, and reading stops at an empty page or at the reported last one. With 400
    // rows and 200 per page, `totalPages` is 2 and the loop returns after page 2; an empty pool
    // returns after its first request.
    std::vector<Dict> out;
    for (int page = 1;; ++page) {
      const BenchReply reply =
          backend.admin("GET", format("/api/collections/%s/records?perPage=200&page=%d", collection, page));
      const Dict items = dict_array(reply.body, "items");
      for (const Dict& row : items) out.push_back(row);
      if (items.empty() || page >= dict_int(reply.body, "totalPages")) return out;
    }
  }
  // Inserts a row directly as administrator, without going through the upload route, so seeding
  // does not add to the upload counts. `ranked` follows the collection: false for "teams", true
  // for any other. A failed assertion here leaves only this helper, and the calling test carries
  // on.
  void seed_row(const char* collection, const std::string& user_id) {
    const BenchReply reply = backend.admin(
        "POST", std::string("/api/collections/") + collection + "/records",
        Dict{{"user_id", user_id}, {"round", 3}, {"mmr", 1200}, {"ranked", std::string(collection) != "teams"},
             {"rank_tier", "gold"}, {"won", false}, {"is_endless", false}, {"version", BALANCE_VERSION},
             {"set_id", "starter"}, {"run_id", "run_" + user_id},
             {"team_data", Dict{{"trainer_id", "youngster_m"},
                                {"board", Dict::array({Dict{{"species_id", "pebbler"}, {"level", 1}}})}}}});
    ASSERT_LT(reply.status, 300) << to_json(reply.body);
  }

  testkit::TempDir _dir;
  std::vector<std::string> lines;
  int asked = 0;
};

// Runs a full-size generation and checks it three ways: the printed summary, the rows stored on
// the server, and a player's draw. The 400 boards are 20 rounds of `BOTS_PER_ROUND` each.
TEST_F(GenBotsAgainstServer, AGenerationFillsTheCasualPoolWithBots) {
  const GenBotsOutcome outcome = run_gen_bots(GameDatabase::get(), options(MAX_ROUND, BOTS_PER_ROUND));
  EXPECT_EQ(outcome.exit_code, 0) << testing::PrintToString(lines);
  EXPECT_EQ(asked, 1) << "the pass phrase is asked once";
  EXPECT_EQ(outcome.summary.stored, 400);
  EXPECT_TRUE(printed("400 boards built, 400 uploaded, 0 refused, 0 failed"));
  EXPECT_TRUE(printed("--- GENERATION COMPLETE ---"));
  EXPECT_TRUE(printed("Seed: 17"));

  const std::vector<Dict> rows = pool("teams");
  ASSERT_EQ(rows.size(), 400u);
  std::map<int64_t, int> per_round;
  for (const Dict& row : rows) {
    EXPECT_TRUE(dict_str(row, "user_id").starts_with("bot_rnd")) << dict_str(row, "user_id");
    EXPECT_EQ(dict_int(row, "mmr"), BOT_MMR);
    EXPECT_EQ(dict_str(row, "rank_tier"), "bronze");
    EXPECT_EQ(dict_str(row, "display_name"), "");
    // The default is true, so a row that lacks the field fails as well.
    EXPECT_FALSE(dict_bool(row, "ranked", true));
    ++per_round[dict_int(row, "round")];
  }
  // The total alone would not show an uneven spread, so the number of rounds and the count in each
  // are checked too.
  EXPECT_EQ(per_round.size(), 20u);
  for (const auto& [round, count] : per_round) EXPECT_EQ(count, BOTS_PER_ROUND) << round;
  EXPECT_TRUE(pool("teams_ranked").empty());
  EXPECT_TRUE(pool("team_stats").empty()) << "bots never make statistics rows";

  // A player's live-ladder draw for round 5, with no human board in the pool, meets a bot.
  const std::unique_ptr<online::PocketbaseProvider> player = make_provider();
  RunRef run = RunData::create_new();
  // The run's own round is set to match the round passed to the draw.
  run->current_round = 5;
  run->seeds().current_seed = 5;
  const RunRef enemy = finish(player->_get_enemy_live(5, run), 60.0);
  ASSERT_TRUE(enemy);
  EXPECT_TRUE(enemy->_matched_user_id.starts_with("bot_rnd5_")) << enemy->_matched_user_id;
}

TEST_F(GenBotsAgainstServer, ClearingRemovesEveryEarlierBotOverManyPagesAndNoHuman) {
  // 600 bots in each pool fill three pages of 200, and both pools together give the 1200 expected
  // in the summary.
  for (int i = 0; i < 600; ++i) {
    seed_row("teams", format("bot_rnd3_%d_1600000000", i));
    seed_row("teams_ranked", format("bot_rnd3_%d_1600000000", i));
  }
  // "~" would match these too: only the prefix makes a bot.
  for (const char* human : {"robot_fan", "h_bot_", "player-9"}) {
    seed_row("teams", human);
    seed_row("teams_ranked", human);
  }
  // The new bots belong to round 1 and the seeded ones to round 3, so the "bot_rnd3_" prefix below
  // picks out only the earlier bots. The two new ones must survive, which shows that clearing does
  // not take the boards of its own generation.
  GenBotsOptions o = options(1, 2);
  o.clear = true;
  const GenBotsOutcome outcome = run_gen_bots(GameDatabase::get(), o);
  EXPECT_EQ(outcome.exit_code, 0) << testing::PrintToString(lines);
  EXPECT_EQ(outcome.summary.cleared, 1200);
  EXPECT_TRUE(printed("Cleared 1200 earlier bots."));
  for (const char* collection : {"teams", "teams_ranked"}) {
    SCOPED_TRACE(collection);
    // A multiset keeps duplicates, so a count of 1 proves that a human row was neither removed nor
    // doubled.
    std::multiset<std::string> users;
    for (const Dict& row : pool(collection)) users.insert(dict_str(row, "user_id"));
    for (const std::string& user : users) EXPECT_FALSE(user.starts_with("bot_rnd3_")) << user;
    for (const char* human : {"robot_fan", "h_bot_", "player-9"}) EXPECT_EQ(users.count(human), 1u) << human;
  }
  EXPECT_EQ(pool("teams").size(), 3u + 2u) << "the humans and the two new bots";
  EXPECT_TRUE(make_provider()->offers(ProviderOp::CLEAR_BOT_TEAMS)) << "callers that look the clearing up find it";
}

// Covers two barriers in turn: the sign-in, where the run ends before any upload is sent, and the
// upload route itself, reached by calling `upload_bots` directly with a player's provider.
TEST_F(GenBotsAgainstServer, APlayersSignInOrTokenIsRefusedAndNothingIsStored) {
  // A player's name and password in the credentials: the administrators' sign-in refuses them.
  const BenchReply made = backend.admin("POST", "/api/collections/users/records",
                                        Dict{{"username", "plain_player"},
                                             {"password", "a player's password"},
                                             {"passwordConfirm", "a player's password"}});
  ASSERT_LT(made.status, 300) << to_json(made.body);
  // Replaces the administrator's credentials that SetUp wrote, under the same pass phrase, so the
  // file still opens and only the sign-in can fail.
  ASSERT_TRUE(dashboard::write_credentials(credentials(), {"plain_player", "a player's password"}, PASSPHRASE));
  const GenBotsOutcome signed_in = run_gen_bots(GameDatabase::get(), options(1, 2));
  EXPECT_EQ(signed_in.exit_code, 1);
  EXPECT_TRUE(printed("Admin auth failed")) << testing::PrintToString(lines);
  EXPECT_EQ(backend.primary().requests("POST", UPLOAD_ROUTE), 0);

  // A player's own session uploading under bot ids: every board refused, none tried again.
  GenerationOptions generation;
  // One round of three bots, hence the three refusals and three requests expected below.
  generation.first_round = generation.last_round = 2;
  generation.per_round = 3;
  const std::vector<GeneratedBot> bots = generate_bots(GameDatabase::get(), generation);
  const std::unique_ptr<online::PocketbaseProvider> player = make_provider();
  GenerationSummary summary;
  // `count_built` and `upload_bots` fill the same summary, one after the other.
  count_built(bots, summary);
  finish(upload_bots(*player, bots, UploadOptions{}, summary), 60.0);
  EXPECT_EQ(summary.stored, 0);
  EXPECT_EQ(summary.refused, 3);
  // Refusals are grouped by their reason, so three identical answers share this one entry.
  EXPECT_EQ(summary.refusals.begin()->first, "code 403: Only administrators may upload bot boards.");
  // The first half sent no uploads, so this total belongs to the player's session alone: one
  // request per board, with no second try.
  EXPECT_EQ(backend.primary().requests("POST", UPLOAD_ROUTE), 3);
  EXPECT_FALSE(summary.all_stored());
  EXPECT_TRUE(pool("teams").empty());
}

// Each case uploads 20 boards while the proxy forces a status on a limited number of requests. A
// refused board costs one request and is lost; a busy or failing answer costs an extra request but
// the board is still stored.
TEST_F(GenBotsAgainstServer, RefusalsAreCountedAndBusyAnswersAreTriedAgain) {
  struct Case {
    const char* name;
    int status;
    int times;
    int refused;
    int stored;
    int requests;
    int exit_code;
  };
  // With 400 forced ten times, 10 boards are refused and 10 stored in 20 requests, and the exit
  // code is 1. With 429 forced three times, three boards are sent again, so 20 + 3 = 23 requests
  // store all 20. With 503 forced twice, it is 20 + 2 = 22.
  const Case cases[] = {
      {"ten refusals", 400, 10, 10, 10, 20, 1},
      {"busy and failing answers", 429, 3, 0, 20, 23, 0},
      {"a server error", 503, 2, 0, 20, 22, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Lines and rules from the previous case must go first, or `printed` could match old output
    // and a leftover rule could still fire.
    lines.clear();
    backend.primary().clear_rules();
    FaultRule rule{"POST", UPLOAD_ROUTE, Fault::FORCE_STATUS, c.times, c.status};
    // This message has to come back word for word in the printed summary, behind the status code.
    rule.body = R"({"message": "The board cannot be played: forced by the test."})";
    backend.primary().add_rule(rule);
    // The proxy's counter runs on across cases, so only the difference from here belongs to this
    // one.
    const int before = backend.primary().requests("POST", UPLOAD_ROUTE);
    const GenBotsOutcome outcome = run_gen_bots(GameDatabase::get(), options(1, 20));
    EXPECT_EQ(outcome.exit_code, c.exit_code) << testing::PrintToString(lines);
    EXPECT_EQ(outcome.summary.refused, c.refused);
    EXPECT_EQ(outcome.summary.stored, c.stored);
    EXPECT_EQ(backend.primary().requests("POST", UPLOAD_ROUTE) - before, c.requests);
    if (c.refused > 0) {
      EXPECT_TRUE(printed("20 boards built, 10 uploaded, 10 refused (10: code 400: The board cannot be played: "
                          "forced by the test.), 0 failed"))
          << testing::PrintToString(lines);
      EXPECT_TRUE(printed("--- GENERATION INCOMPLETE: 10 of 20 boards were not stored ---"));
    }
  }
}

// The game as a player starts it, on the cloud provider: the draw the round
// driver makes for round 5 comes from the server's opponent bundle, which
// holds no human board, only the bots.
class BotsMeetPlayersInTheirRounds : public testkit::OnlineTest {
 protected:
  void SetUp() override {
    // Set before the game is built, so that it starts on this fixture's folder rather than the one
    // the test listener chose.
    setenv("KELVARI_USER_DATA", _dir.path().c_str(), 1);
    HeadlessGameOptions options;
    options.session_online = true;
    options.make_provider = [this] { return make_provider(); };
    game = std::make_unique<HeadlessGame>(std::move(options));
    ASSERT_TRUE(game->content_loaded());
    game->profile().summary.runs_won = 2;  // past the new player's scripted opponents
    // The service registry takes ownership of the fakes; `os` and `auth` are plain pointers into
    // it and must not be deleted.
    os = static_cast<FakeOsServices*>(&services().provide<OsServices>(std::make_unique<FakeOsServices>()));
    auth = static_cast<testkit::BenchAuth*>(
        &services().provide<AuthServices>(std::make_unique<testkit::BenchAuth>()));
    point_at(backend.primary().url());
    services().provide<kelvari::OpponentBundles>(std::make_unique<online::BundleOpponentCache>());
    // The cache is shared by the whole process, so earlier state is dropped before it is given
    // this fixture's HTTP client and the main scheduler.
    online::OpponentCache::reset_for_tests();
    online::OpponentCache::configure(&http, &Scheduler::main());
    online::OpponentCache::set_chunked(true);
    std::string error;
    ASSERT_TRUE(backend.server().api().create_admin(ADMIN_EMAIL, ADMIN_PASSWORD, error)) << error;
    ASSERT_TRUE(dashboard::write_credentials(_dir.path() / dashboard::CREDENTIALS_FILE_NAME,
                                             {ADMIN_EMAIL, ADMIN_PASSWORD}, PASSPHRASE));
  }
  // The order matters: outstanding cache work is drained while the game and HTTP client still
  // exist, then the game goes, and finally the shared cache is reset and its pointers cleared so
  // that it keeps none into this fixture.
  void TearDown() override {
    online::OpponentCache::drain();
    game.reset();
    online::OpponentCache::reset_for_tests();
    online::OpponentCache::configure(nullptr, nullptr);
    unsetenv("KELVARI_USER_DATA");
  }

  testkit::TempDir _dir;
  // Held by pointer so that TearDown can destroy it at a chosen moment, ahead of the cache reset.
  std::unique_ptr<HeadlessGame> game;
};

// Follows a bot from upload to opponent: generate, publish the bundle, start a run, fetch the
// bundle, then draw. Each step needs the one before it, and a bundle built before the upload would
// hold none of these bots.
TEST_F(BotsMeetPlayersInTheirRounds, TheRoundDriversDrawForRoundFiveFindsABot) {
  GenBotsOptions o;
  o.server = backend.primary().url();
  // Rounds 4 to 6 with four bots each give 12 boards, so the draw has neighbours of round 5 to
  // choose wrongly from.
  o.first_round = 4;
  o.last_round = 6;
  o.per_round = 4;
  o.seed = 3;
  o.credentials_path = _dir.path() / dashboard::CREDENTIALS_FILE_NAME;
  o.ask_passphrase = [] { return std::optional<std::string>(PASSPHRASE); };
  o.http = &http;
  o.frame = [this] { step(); };
  ASSERT_EQ(run_gen_bots(GameDatabase::get(), o).exit_code, 0);
  // The server publishes the pool before the run starts (the live ladder's draw is the first test's).
  std::string error;
  ASSERT_TRUE(backend.server().bundles().rebuild(error)) << error;

  RoundDriverOptions driver_options;
  driver_options.frame = [this] { step(); };
  // 1 << 20 allows 1,048,576 waiting frames.
  driver_options.max_wait_frames = 1 << 20;
  RoundDriver driver(game->manager(), driver_options);
  RunStart start;
  start.set_id = "starter";
  ASSERT_TRUE(driver.start_run(start).ok());
  // Choosing a trainer is done only when the driver stops for it; otherwise the run goes straight
  // on to the shop.
  if (driver.step() == DriverStep::TRAINER_SELECT) {
    ASSERT_TRUE(driver.choose_trainer(0).ok());
  }
  ASSERT_TRUE(driver.open_shop().ok());
  const RunRef run = game->manager().data();
  ASSERT_TRUE(run);

  // The store has the bundle on disk before the battle, as the shop downloads it.
  const std::map<std::string, std::string> verdicts =
      finish(online::OpponentCache::fetch({"casual_starter"}, std::make_shared<int>(0)), 60.0);
  // This proves only that the bundle got a verdict, not which one; the draw below shows that its
  // content is usable.
  ASSERT_EQ(verdicts.count("casual_starter"), 1u);
  // A deep copy is moved to round 5, which spares playing the rounds before it and leaves the
  // driver's own run untouched.
  const RunRef at_five = run->duplicate_deep(RunData::CopyMode::FULL);
  at_five->current_round = 5;
  // Has to exist before the draw, or the matchmaking line checked at the end would not be
  // captured.
  LogCapture log;
  const RunRef enemy = finish(game->manager().data_provider().get_enemy_run_data(5, at_five), 60.0);
  ASSERT_TRUE(enemy);
  EXPECT_TRUE(enemy->_matched_user_id.starts_with("bot_rnd5_")) << enemy->_matched_user_id;
  // The id shows that a bot was drawn; this line also shows that casual matchmaking reached it
  // through its bots rung at round 5.
  EXPECT_TRUE(log.contains("Matchmaking (Casual): rung bots at round 5"));
}

}  // namespace
}  // namespace kelvari::tools::bots
