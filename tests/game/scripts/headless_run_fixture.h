#pragma once
// Whole headless runs on the shipped content: a game saving to a folder of
// its own and a round driver that checks the run's invariants after every
// action, plus the restart that must bring a run back exactly as saved.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "game/rounds/round_driver.h"
#include "game/storage/headless_services.h"
#include "support/temp_dir.h"

namespace kelvari::testkit {

class HeadlessRunTest : public ::testing::Test {
 public:
  void SetUp() override;

  // A fresh driver on the game's run manager, as after a start of the program.
  void make_driver();
  // Restarts the game from its save at `step_no` and checks the run resumes at `before` with the same save.
  void restart_and_compare(DriverStep before, int step_no);
  // What goes in front of each broken invariant.
  virtual std::string violation_prefix(const RunData&) const { return ""; }

  LogCapture quiet;
  TempDir dir;
  std::unique_ptr<HeadlessGame> game;
  std::unique_ptr<RoundDriver> driver;
  std::vector<std::string> violations;
};

}  // namespace kelvari::testkit
