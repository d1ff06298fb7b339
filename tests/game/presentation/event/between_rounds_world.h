#pragma once
// The world the event and trinket screen tests share: a headless game with
// the shipped content, a screen harness, the tooltip relay and the signal
// hub, and a run past its trainer pick (at its first shop with what the gold
// buys on the board, where a test aims options at creatures).

#include <gtest/gtest.h>

#include <memory>

#include "engine/core/log.h"
#include "game/run/run_data.h"
#include "game/run/run_manager.h"
#include "game/storage/headless_services.h"
#include "support/screens/screen_kit.h"

namespace kelvari::testkit {

class BetweenRoundsTest : public ::testing::Test {
 protected:
  static constexpr double FRAME = 1.0 / 60.0;

  // Call from SetUp; `with_board` opens the shop and fills the board.
  void start_world(bool with_board);
  void TearDown() override;
  // Touch mode is read from the program's arguments when settings start.
  void set_touch(bool on);
  RunData& run() { return *_game->manager().data(); }
  void seconds(double s) { _h->step(static_cast<int>(s / FRAME + 0.5), FRAME); }

  LogCapture _quiet;
  std::unique_ptr<HeadlessGame> _game;
  std::unique_ptr<ScreenHarness> _h;
};

}  // namespace kelvari::testkit
