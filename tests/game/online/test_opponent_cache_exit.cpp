// A bundle download still waiting when the program exits: the main scheduler
// cancels it from its own destructor, after the other statics may be gone.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "engine/core/net/http_client.h"
#include "engine/core/scheduler.h"
#include "game/online/backend_endpoint.h"
#include "game/online/opponent_cache.h"

namespace kelvari::online {
namespace {

// Made first, as the game's host makes it, so it is destroyed last.
void exit_with_a_download_in_flight() {
  Scheduler& sched = Scheduler::main();
  // A port nobody listens on: the download never gets further than begun.
  BackendEndpoint::use_only("http://127.0.0.1:9");
  OpponentCache::configure(&http_client(), &sched);
  auto host = std::make_shared<int>(0);
  OpponentCache::fetch({"casual_starter"}, host).detach();
  // Past the start-up frames the fetch marks its name in flight and waits for
  // the next frame, which never comes.
  while (sched.frame() < BackendEndpoint::BOOT_SETTLE_FRAMES) sched.advance_frame(1.0 / 60.0);
  std::exit(0);
}

TEST(OpponentCacheExit, ADownloadInFlightAtExitEndsCleanly) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(exit_with_a_download_in_flight(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace kelvari::online
