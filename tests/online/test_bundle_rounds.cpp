// A round of a run played through the round driver against the opponent
// bundles our server publishes: the pool seeded on the server, the publisher's
// rebuild, the store's download, and the round's opponent drawn from the
// downloaded rows, the same board again for the same run, round and salt.

#include <map>
#include <memory>
#include <set>
#include <string>

#include "engine/core/files.h"
#include "game/online/opponent_cache.h"
#include "game/online/opponent_ladder.h"
#include "game/rounds/round_driver.h"
#include "game/run/run_data.h"
#include "game/run/run_manager.h"
#include "game/run/run_seeds.h"
#include "game/storage/headless_services.h"
#include "online/online_fixture.h"
#include "server/bundle_publisher.h"
#include "server/http_server.h"
#include "support/temp_dir.h"

namespace kelvari::testkit {
namespace {

using online::OpponentCache;

constexpr const char* HOME = "casual_starter";
constexpr const char* HOME_PATH = "/bundles/casual_starter.json";

struct PoolSeed {
  std::string user;
  std::string species;
  int round = 1;
};

// Boards of the shipped content, so every row builds a whole opponent.
const std::vector<PoolSeed> POOL = {
    {"h_ada", "pebbler"},    {"h_bo", "magmite"},     {"h_cyd", "pebbler"},
    {"h_dee", "magmite"},    {"h_eli", "pebbler"},    {"h_fen", "magmite"},
    {"h_gus", "pebbler", 2}, {"h_hal", "magmite", 3}, {"bot_r1_a", "pebbler"},
};

class BundleRoundTest : public OnlineTest, public OnEveryStore {
 protected:
  BundleRoundTest() : OnlineTest(database_for_param()) {}

  void SetUp() override {
    if (!store_ready()) GTEST_SKIP() << "skipping the PostgreSQL run: " << missing_store();
    setenv("KELVARI_USER_DATA", _dir.path().c_str(), 1);
    HeadlessGameOptions options;
    options.session_online = true;
    options.make_provider = [this] { return make_provider(); };
    // The game's services start afresh; the fixture's own go in afterwards.
    game = std::make_unique<HeadlessGame>(std::move(options));
    ASSERT_TRUE(game->content_loaded());
    game->profile().summary.runs_won = 2;       // past the new player's bot roll
    game->profile().summary.ranked_mmr = 2000;  // above every seeded row: each is a lower-MMR match
    os = static_cast<FakeOsServices*>(&services().provide<OsServices>(std::make_unique<FakeOsServices>()));
    auth = static_cast<BenchAuth*>(&services().provide<AuthServices>(std::make_unique<BenchAuth>()));
    point_at(backend.primary().url());
    services().provide<kelvari::OpponentBundles>(std::make_unique<online::BundleOpponentCache>());
    OpponentCache::reset_for_tests();
    OpponentCache::configure(&http, &Scheduler::main());
    OpponentCache::set_chunked(true);
  }
  void TearDown() override {
    OpponentCache::drain();
    game.reset();
    OpponentCache::reset_for_tests();
    OpponentCache::configure(nullptr, nullptr);
    unsetenv("KELVARI_USER_DATA");
  }

  void seed_and_publish() {
    for (size_t i = 0; i < POOL.size(); ++i) {
      const PoolSeed& s = POOL[i];
      const Dict row{{"user_id", s.user},
                     {"round", s.round},
                     {"mmr", 1000 + static_cast<int>(i) * 10},
                     {"ranked", false},
                     {"rank_tier", "gold"},
                     {"won", false},
                     {"is_endless", false},
                     {"version", online::OpponentLadder::BALANCE_VERSION},
                     {"set_id", "starter"},
                     {"run_id", "run_" + s.user},
                     {"team_data", Dict{{"trainer_id", "youngster_m"},
                                        {"board", Dict::array({Dict{{"species_id", s.species}, {"level", 1}}})}}},
                     {"display_name", "Seeded " + s.user}};
      const BenchReply reply = backend.admin("POST", "/api/collections/teams/records", row);
      ASSERT_LT(reply.status, 300) << reply.body.dump();
    }
    std::string error;
    ASSERT_TRUE(backend.server().bundles().rebuild(error)) << error;
    ASSERT_TRUE(backend.server().bundles().find(HOME));
  }

  // The live run of a new casual run standing in its first shop.
  RunRef start_in_shop(RoundDriver& driver) {
    RunStart start;
    start.set_id = "starter";
    if (!driver.start_run(start).ok()) return nullptr;
    if (driver.step() == DriverStep::TRAINER_SELECT && !driver.choose_trainer(0).ok()) return nullptr;
    if (!driver.open_shop().ok()) return nullptr;
    return game->manager().data();
  }

  // The provider's draw for `round` on a copy of `run`, so the run itself never changes.
  RunRef draw_on_copy(const RunRef& run, int round, const std::string& salt) {
    RunRef copy = run->duplicate_deep(RunData::CopyMode::FULL);
    copy->seeds().match_salt_for = copy->match_key();
    copy->seeds().match_salt = salt;
    copy->seeds().match_salt_used = salt;
    return finish(game->manager().data_provider().get_enemy_run_data(round, copy));
  }

  TempDir _dir;
  std::unique_ptr<HeadlessGame> game;
};

KELVARI_ONLINE_ON_EVERY_STORE(BundleRoundTest);

TEST_P(BundleRoundTest, TheRoundsOpponentComesFromTheDownloadedBundle) {
  seed_and_publish();
  RoundDriverOptions driver_options;
  driver_options.frame = [this] { step(); };
  driver_options.max_wait_frames = 1 << 20;
  RoundDriver driver(game->manager(), driver_options);
  const RunRef run = start_in_shop(driver);
  ASSERT_TRUE(run);
  ASSERT_EQ(run->current_round, 1);
  EXPECT_FALSE(run->is_curated_run);
  game->manager().request_match_salt();
  game->manager().receive_match_salt(run->match_key(), "salt-a");
  ASSERT_TRUE(run->has_match_salt());
  const RunRef before = run->duplicate_deep(RunData::CopyMode::FULL);
  const std::set<std::string> round_one = {"h_ada", "h_bo", "h_cyd", "h_dee", "h_eli", "h_fen"};

  // The home bundle is fetched before the battle: a download that stalls past its allowance on a
  // loaded machine sends the draw to the live ladder, as it should, and that is not what this test is about.
  const auto host = std::make_shared<int>(0);
  const std::map<std::string, std::string> verdicts = finish(OpponentCache::fetch({HOME}, host), 60.0);
  ASSERT_EQ(verdicts.count(std::string(HOME)), 1u);
  EXPECT_EQ(verdicts.at(std::string(HOME)), "updated");

  LogCapture log;
  ASSERT_TRUE(driver.begin_battle(false).ok());
  const int downloads = backend.primary().requests("GET", HOME_PATH);
  EXPECT_GE(downloads, 1) << "the store downloaded the home bundle";
  EXPECT_TRUE(OpponentCache::has_bundle(HOME));
  EXPECT_EQ(OpponentCache::last_verdict(HOME), "updated");
  EXPECT_TRUE(log.contains("Matchmaking (Casual): rung ")) << "drawn by the bundle ladder";
  EXPECT_TRUE(log.contains("at round 1 (")) << "for the run's round";
  EXPECT_FALSE(log.contains("serving the player's own board"));
  EXPECT_FALSE(log.contains("asking the live ladder"));

  // The opponent's match fields name a seeded human row of round 1.
  ASSERT_FALSE(run->faced_user_ids.empty());
  const std::string drawn = run->faced_user_ids.back();
  EXPECT_TRUE(round_one.count(drawn)) << drawn;
  const Dict* runs = dict_get(run->faced_run_ids, drawn);
  ASSERT_TRUE(runs && runs->is_array() && !runs->empty()) << to_json(run->faced_run_ids);
  EXPECT_EQ(to_str(runs->back()), "run_" + drawn);
  EXPECT_FALSE(run->pending_battle_opponent.empty());

  // The same run, round and salt draw the same row from the bundle on disk, every time.
  for (int again = 0; again < 2; ++again) {
    const RunRef enemy = draw_on_copy(before, 1, "salt-a");
    ASSERT_TRUE(enemy);
    EXPECT_EQ(enemy->_matched_user_id, drawn) << "draw " << again;
    EXPECT_EQ(enemy->_matched_run_id, "run_" + drawn);
  }
  // Other salts reach other rows of the same pool.
  std::set<std::string> by_salt;
  for (const char* salt : {"salt-b", "salt-c", "salt-d", "salt-e", "salt-f", "salt-g", "salt-h", "salt-i"}) {
    const RunRef enemy = draw_on_copy(before, 1, salt);
    ASSERT_TRUE(enemy) << salt;
    EXPECT_TRUE(round_one.count(enemy->_matched_user_id)) << salt << ": " << enemy->_matched_user_id;
    by_salt.insert(enemy->_matched_user_id);
  }
  EXPECT_GT(by_salt.size(), 1u);
  EXPECT_EQ(backend.primary().requests("GET", HOME_PATH), downloads) << "the later draws need no download";
}

}  // namespace
}  // namespace kelvari::testkit
