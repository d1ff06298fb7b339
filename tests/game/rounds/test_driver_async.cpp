// The round driver as a screen uses it: with pumping off, the game's own
// frames run every wait. The shop-ready step and the opponent draw are
// awaited frame by frame, the plain operations never run a frame themselves,
// and a driver dropped in the middle of a draw leaves nothing behind.

#include <gtest/gtest.h>

#include <memory>

#include "engine/core/log.h"
#include "engine/core/scheduler.h"
#include "game/rounds/round_driver.h"
#include "game/run/run_manager.h"
#include "game/storage/headless_services.h"
#include "scripted_opponents.h"

namespace kelvari {
namespace {

constexpr double FRAME = 1.0 / 60.0;

class DriverAsyncTest : public ::testing::Test {
 protected:
  void SetUp() override { make(); }
  // A fresh game whose run stands in its first shop, and a screen's driver on it.
  void make() {
    driver_.reset();
    game_.reset();
    HeadlessGameOptions options;
    options.make_provider = [this]() -> std::unique_ptr<DataProvider> {
      auto p = std::make_unique<testkit::ScriptedOpponents>();
      opponents_ = p.get();
      return p;
    };
    game_ = std::make_unique<HeadlessGame>(std::move(options));
    ASSERT_TRUE(game_->content_loaded());
    RoundDriver pumped(game_->manager());
    RunStart start;
    start.trainer_id = "lady";
    ASSERT_TRUE(pumped.start_run(start).ok());
    RoundDriverOptions screen;
    screen.pump = false;
    driver_ = std::make_unique<RoundDriver>(game_->manager(), screen);
    driver_->resume();
  }
  void TearDown() override {
    driver_.reset();
    game_.reset();
  }
  // Runs frames until `task` is over; the frames it took.
  template <class T>
  int await(Task<T>& task, int limit = 600) {
    int frames = 0;
    for (; frames < limit && !task.done(); ++frames) Scheduler::main().advance_frame(FRAME);
    return frames;
  }
  // A ready shop whose search was started, as the screen has it when it draws.
  void ready_to_draw() {
    const uint64_t before = Scheduler::main().frame();
    ASSERT_TRUE(driver_->begin_shop().ok());
    EXPECT_EQ(Scheduler::main().frame(), before) << "begin_shop ran frames itself";
    Task<DriverResult> ready = driver_->ready_shop_async();
    await(ready);
    ASSERT_TRUE(ready.done());
    ASSERT_TRUE(ready.result().ok());
    ASSERT_TRUE(driver_->shop_ready());
    const uint64_t searching = Scheduler::main().frame();
    ASSERT_TRUE(driver_->start_search().ok());
    EXPECT_EQ(Scheduler::main().frame(), searching) << "start_search ran frames itself";
  }

  LogCapture quiet_;
  std::unique_ptr<HeadlessGame> game_;
  std::unique_ptr<RoundDriver> driver_;
  testkit::ScriptedOpponents* opponents_ = nullptr;
};

TEST_F(DriverAsyncTest, ADrawIsAwaitedInTheGamesFramesAndSaysHowItEnded) {
  struct Case {
    const char* name;
    int frames_per_draw;
    int failures;
    bool conflict;
    std::string_view refusal;  // empty: an opponent was drawn
  };
  const std::vector<Case> cases = {
      {"found at once", 0, 0, false, ""},
      {"found after frames", 5, 0, false, ""},
      {"nobody", 3, 1, false, RoundDriver::NO_OPPONENT},
      {"another device took over", 2, 0, true, RoundDriver::SESSION_CONFLICT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    make();
    ready_to_draw();
    opponents_->frames_per_draw = c.frames_per_draw;
    opponents_->failures = c.failures;
    opponents_->conflict_on_draw = c.conflict;
    const uint64_t before = Scheduler::main().frame();
    Task<DriverResult> draw = driver_->draw_opponent_async();
    EXPECT_EQ(Scheduler::main().frame(), before) << "the draw ran frames inside the caller's";
    EXPECT_EQ(draw.done(), c.frames_per_draw == 0);
    const int took = await(draw);
    ASSERT_TRUE(draw.done());
    EXPECT_GE(took, c.frames_per_draw);
    EXPECT_EQ(opponents_->asked, 1);
    const DriverResult result = draw.result();
    if (c.refusal.empty()) {
      EXPECT_TRUE(result.ok()) << result.reason;
      EXPECT_NE(driver_->drawn_opponent(), nullptr);
      // The entry the screen makes after its transition: against that board.
      EXPECT_TRUE(driver_->begin_battle(false).ok());
      EXPECT_EQ(driver_->step(), DriverStep::BATTLE);
    } else {
      EXPECT_EQ(result.reason, c.refusal);
      EXPECT_EQ(driver_->drawn_opponent(), nullptr);
    }
  }
}

TEST_F(DriverAsyncTest, TheAwaitedOperationsRefuseOutOfTurnWithoutWaiting) {
  // No shop yet: neither waits nor asks anybody.
  Task<DriverResult> ready = driver_->ready_shop_async();
  ASSERT_TRUE(ready.done());
  EXPECT_EQ(ready.result().reason, RoundDriver::WRONG_STEP);
  ASSERT_TRUE(driver_->begin_shop().ok());
  Task<DriverResult> early = driver_->draw_opponent_async();
  ASSERT_TRUE(early.done()) << "no search was started";
  EXPECT_EQ(early.result().reason, RoundDriver::WRONG_STEP);
  EXPECT_EQ(opponents_->asked, 0);
}

TEST_F(DriverAsyncTest, ADriverDroppedDuringADrawEndsItsWaitAndTheCallersQuietly) {
  ready_to_draw();
  opponents_->frames_per_draw = 10;
  bool resumed = false;
  auto caller = [](RoundDriver& d, bool& after) -> Task<void> {
    const DriverResult r = co_await d.draw_opponent_async();
    (void)r;
    after = true;
  };
  Task<void> screen = caller(*driver_, resumed);
  Scheduler::main().advance_frame(FRAME);
  ASSERT_FALSE(screen.done());
  driver_.reset();
  for (int i = 0; i < 20; ++i) Scheduler::main().advance_frame(FRAME);
  EXPECT_TRUE(screen.done());
  EXPECT_TRUE(screen.cancelled());
  EXPECT_FALSE(resumed) << "the caller went on after its driver was gone";
}

}  // namespace
}  // namespace kelvari
