/*
 * Builds a headless game and a round driver for each test and records every run invariant found
 * broken after a driver action. It can also restart the game mid-run and compare the resumed step
 * and save with those before.
 */
#include "game/scripts/headless_run_fixture.h"

#include "game/run/run_invariants.h"
#include "game/run/run_manager.h"

namespace kelvari::testkit {

void HeadlessRunTest::SetUp() {
  HeadlessGameOptions options;
  options.save_folder = dir.path();
  game = std::make_unique<HeadlessGame>(options);
  ASSERT_TRUE(game->content_loaded());
  make_driver();
}

void HeadlessRunTest::make_driver() {
  RoundDriverOptions driver_options;
  driver_options.after_action = [this](std::string_view action, const DriverResult&) {
    // While make_unique builds a driver in SetUp or after a restart, the member is still null, so
    // the hook must tolerate that.
    const RunRef run = driver ? driver->run() : nullptr;
    if (!run) return;
    for (const std::string& broken : check_run_invariants(*run))
      violations.push_back(violation_prefix(*run) + std::string(action) + ": " + broken);
  };
  driver = std::make_unique<RoundDriver>(game->manager(), driver_options);
}

void HeadlessRunTest::restart_and_compare(DriverStep before, int step_no) {
  const Dict saved = comparable_save(*game->manager().data());
  // The driver was built on the game's manager, so it goes before the restart and is made anew
  // afterwards.
  driver.reset();
  ASSERT_TRUE(game->restart()) << "step " << step_no;
  make_driver();
  ASSERT_EQ(driver_step_name(driver->resume()), driver_step_name(before)) << "step " << step_no;
  ASSERT_EQ(comparable_save(*game->manager().data()).dump(), saved.dump()) << "step " << step_no;
}

}  // namespace kelvari::testkit
