// Whole runs played by the game's own rules against a server that answers
// badly to everything: every answer a 500, a redirect to a closed port, cut
// off, dripped a few bytes at a time, or an object of a quarter of a million
// keys. Each run ends, the player keeps what the run earned, and the runs the
// fault proxy answers at once end within twice the time a run takes against a
// sound server, on the test's clock.

#include <algorithm>
#include <string>

#include "engine/core/log.h"
#include "engine/core/random.h"
#include "game/online/opponent_cache.h"
#include "game/rounds/play_policy.h"
#include "game/rounds/round_driver.h"
#include "game/run/run_manager.h"
#include "game/storage/headless_services.h"
#include "online/online_fixture.h"
#include "support/temp_dir.h"

namespace kelvari::testkit {
namespace {

struct Hostile {
  const char* name;
  FaultRule rule;
  // Whether the run is held to twice a sound run's time. Answers that take
  // real time to move (dripped, or megabytes long) hold the test's clock to
  // the wall clock while they move, so their runs are timed by the machine's
  // load as much as by the game.
  bool timed;
};

std::string many_keys_body() {
  std::string text = "{\"items\":[{";
  for (int i = 0; i < 250000; ++i) text += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":0";
  return text + "}],\"page\":1}";
}

// Far below any time-out of the client's requests.
constexpr double HOSTILE_SLACK_SEC = 1.0;

class HostileRunTest : public OnlineTest {
 protected:
  void SetUp() override {
    setenv("KELVARI_USER_DATA", _dir.path().c_str(), 1);
    HeadlessGameOptions options;
    options.session_online = true;
    options.make_provider = [this] { return make_provider(); };
    game = std::make_unique<HeadlessGame>(std::move(options));
    ASSERT_TRUE(game->content_loaded());
    os = static_cast<FakeOsServices*>(&services().provide<OsServices>(std::make_unique<FakeOsServices>()));
    auth = static_cast<BenchAuth*>(&services().provide<AuthServices>(std::make_unique<BenchAuth>()));
    point_at(backend.primary().url());
    services().provide<kelvari::OpponentBundles>(std::make_unique<online::BundleOpponentCache>());
    online::OpponentCache::reset_for_tests();
    online::OpponentCache::configure(&http, &Scheduler::main());
  }
  void TearDown() override {
    online::OpponentCache::drain();
    game.reset();
    online::OpponentCache::reset_for_tests();
    online::OpponentCache::configure(nullptr, nullptr);
    unsetenv("KELVARI_USER_DATA");
  }

  // One greedy run from its start to its summary; the seconds it took on the test's clock.
  double play_run(RunTally& tally) {
    RoundDriverOptions options;
    options.frame = [this] { step(); };
    options.max_wait_frames = 1 << 22;
    RoundDriver driver(game->manager(), options);
    // The same seed for every run, so each plays alike; an hour apart, so
    // each run is a run of its own to the server.
    os->now += 3600;
    unseeded_rng().seed(11);
    const auto policy = make_play_policy("greedy", 11);
    const double started = now();
    tally = play_whole_run(driver, *policy, {});
    return now() - started;
  }

  TempDir _dir;
  std::unique_ptr<HeadlessGame> game;
};

TEST_F(HostileRunTest, EveryRunEndsAndKeepsItsProgress) {
  RunTally sound;
  double normal = 0;
  {
    LogCapture quiet;
    normal = play_run(sound);
  }
  ASSERT_TRUE(sound.reached_summary);
  const int settled = game->profile().runs_settled;

  FaultRule redirect{"", "/", Fault::FORCE_STATUS, -1, 307};
  redirect.header = "Location";
  redirect.value = "http://127.0.0.1:9/";
  FaultRule many{"", "/", Fault::FORCE_STATUS, -1, 200};
  many.body = many_keys_body();
  const Hostile cases[] = {
      {"every answer a 500", {"", "/", Fault::FORCE_STATUS, -1, 500}, true},
      {"every answer a redirect to a closed port", redirect, true},
      {"every answer cut off", {"", "/", Fault::CUT_BODY, -1}, true},
      {"every answer dripped", {"", "/", Fault::DRIP, -1, 0, 400, 16}, false},
      {"every answer an object of a quarter of a million keys", many, false},
  };
  int runs = 1;
  for (const Hostile& c : cases) {
    SCOPED_TRACE(c.name);
    backend.primary().clear_rules();
    backend.primary().add_rule(c.rule);
    RunTally tally;
    double took = 0;
    {
      LogCapture quiet;
      took = play_run(tally);
    }
    EXPECT_TRUE(tally.reached_summary);
    EXPECT_EQ(tally.rounds, tally.wins + tally.losses);
    EXPECT_EQ(game->profile().runs_settled, settled + runs++) << "the finished run counts for the player";
    if (c.timed) {
      // The fault is a client that waits out its time-outs (seconds each). The
      // test's clock keeps the wall's pace while the server works, so on a busy
      // machine two sound runs already differ by tenths of a second: a fixed
      // second on top keeps that noise out and every time-out in.
      EXPECT_LE(took, 2 * normal + HOSTILE_SLACK_SEC) << "a sound run took " << normal << " s";
    }
  }
}

}  // namespace
}  // namespace kelvari::testkit
