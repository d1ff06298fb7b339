/*
 * Drives coroutine tasks and the scheduler through simulated time: a test starts tasks, moves the
 * clock with advance_frame or run_for, and checks what has finished. run_for splits its seconds
 * evenly over the given number of frames, so no test waits in real time. Helper coroutines record
 * their progress in a Recorder or a counter passed by reference, which must outlive the steps that
 * write to it. Most of the tests share Scheduler::main(), while one builds its own to read exact
 * timer and waiter figures.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/scheduler.h"
#include "engine/core/signal.h"
#include "engine/core/task.h"

using namespace kelvari;

namespace {

struct Recorder {
  std::vector<std::string> log;
};

// The name is taken by value because it is used again after the wait, when the caller's string may
// be gone; the copy lives in the coroutine frame.
Task<void> sleeper(Recorder& r, std::string name, double seconds, TimerOptions opts = {}) {
  r.log.push_back(name + ":start");
  co_await wait_seconds(seconds, opts);
  r.log.push_back(name + ":end");
}

Task<int> add_later(int a, int b) {
  co_await next_frame();
  co_return a + b;
}

// This takes two frames: the second add_later starts while the first frame is resuming tasks, so
// its wait ends one frame later. The values run 1 + 2 = 3, then 3 + 10 = 13.
Task<int> chain(Recorder& r) {
  const int x = co_await add_later(1, 2);
  r.log.push_back("x=" + std::to_string(x));
  const int y = co_await add_later(x, 10);
  co_return y;
}

TEST(Task, StartsEagerlyAndResumesInDeadlineOrder) {
  Scheduler& s = Scheduler::main();
  Recorder r;
  auto a = sleeper(r, "a", 0.5);
  auto b = sleeper(r, "b", 0.2);
  auto c = sleeper(r, "c", 0.2);
  EXPECT_EQ(r.log, (std::vector<std::string>{"a:start", "b:start", "c:start"}));
  // At 0.3 s the two 0.2 s sleepers are due and the 0.5 s one is not; the next step brings the
  // clock to 0.6 s.
  s.advance_frame(0.3);
  EXPECT_EQ(r.log.back(), "c:end");
  EXPECT_EQ(r.log[3], "b:end");  // same deadline: first come, first served
  EXPECT_FALSE(a.done());
  s.advance_frame(0.3);
  EXPECT_TRUE(a.done());
}

TEST(Task, AwaitingOtherTasks) {
  Recorder r;
  auto t = chain(r);
  EXPECT_FALSE(t.done());
  Scheduler::main().advance_frame(1.0 / 60);
  EXPECT_EQ(r.log, std::vector<std::string>{"x=3"});
  Scheduler::main().advance_frame(1.0 / 60);
  ASSERT_TRUE(t.done());
  EXPECT_EQ(t.result(), 13);
}

TEST(Task, DroppedTaskRunsOnAndFreesItself) {
  Recorder r;
  sleeper(r, "fire", 0.1).detach();
  { auto scoped = sleeper(r, "scoped", 0.1); }  // dropping the handle detaches too
  // These are two frames of 0.1 s, and both sleepers finish in the order they were started.
  Scheduler::main().run_for(0.2, 2);
  EXPECT_EQ(r.log, (std::vector<std::string>{"fire:start", "scoped:start", "fire:end", "scoped:end"}));
}

TEST(Task, ClocksScaleAndPause) {
  Scheduler& s = Scheduler::main();
  Recorder r;
  s.set_time_scale(0.5);
  auto game = sleeper(r, "game", 1.0);
  auto real = sleeper(r, "real", 1.0, {Clock::REAL, false});
  auto always = sleeper(r, "always", 1.0, {Clock::GAME, true});
  // One real second at scale 0.5 moves the game clock by 0.5, so the real timer is due and the
  // game timer is only halfway.
  s.run_for(1.0, 10);
  EXPECT_FALSE(game.done());
  EXPECT_TRUE(real.done());
  s.set_paused(true);
  s.run_for(1.0, 10);
  EXPECT_FALSE(game.done());   // paused: game timers stand still
  EXPECT_TRUE(always.done());  // but process-always timers run on
  s.set_paused(false);
  s.run_for(1.0, 10);
  EXPECT_TRUE(game.done());
  // The real clock ran 3 x 1.0 s, while the game clock gained 0.5 + 0 + 0.5 = 1.0 s, since the
  // paused second adds nothing.
  EXPECT_DOUBLE_EQ(s.time(Clock::REAL) - s.time(Clock::GAME), 3.0 - 1.0);
}

struct Owner {
  Lifetime life;
  int writes = 0;
  Task<void> work() {
    // The task must be tied to its owner before it first suspends; otherwise the timer would
    // resume it and write to a member of a freed Owner.
    co_await owned_by(life);
    co_await wait_seconds(1.0);
    ++writes;  // must never run once the owner is gone
  }
};

Task<void> outer_of(Owner& o, bool& after) {
  co_await o.work();
  after = true;
}

TEST(Task, FreedOwnerIsNeverResumedInto) {
  auto owner = std::make_unique<Owner>();
  int* writes = &owner->writes;
  auto task = owner->work();
  bool outer_after = false;
  auto owner2 = std::make_unique<Owner>();
  auto outer = outer_of(*owner2, outer_after);
  // Both owners go while their tasks are suspended in the 1 s wait, and the run of 2 s below goes
  // well past that deadline.
  owner.reset();
  owner2.reset();
  (void)writes;
  Scheduler::main().run_for(2.0, 4);
  EXPECT_TRUE(task.done());
  EXPECT_TRUE(task.cancelled());
  EXPECT_TRUE(outer.cancelled());  // cancellation reaches the awaiting task
  EXPECT_FALSE(outer_after);
}

// Counts the coroutine frames alive: one lives in each waiting task below.
struct FrameProbe {
  // The probe is a local of a coroutine, so its destructor marks the moment the frame's locals go,
  // whether by finishing or by cancellation.
  explicit FrameProbe(int& count) : alive(count) { ++alive; }
  ~FrameProbe() { --alive; }
  int& alive;
};

// The weak pointer lets the task notice the end of its owner without keeping it alive.
Task<void> wait_for_signal(std::weak_ptr<const void> owner, Signal<>& signal, int& alive, int& resumed) {
  co_await owned_by(owner);
  FrameProbe probe(alive);
  co_await signal.next();
  ++resumed;
}

// The wait is far longer than the time simulated here, so only cancellation can end this task.
Task<void> wait_an_hour(std::weak_ptr<const void> owner, int& alive, int& resumed) {
  co_await owned_by(owner);
  FrameProbe probe(alive);
  co_await wait_seconds(3600.0);
  ++resumed;
}

TEST(Task, FreeingAnOwnerEndsItsWaitingTasksAtTheNextFrame) {
  Signal<> never;  // outlives the screens, and fires only at the end
  int alive = 0, resumed = 0;
  // The count is compared with this starting value rather than with zero, so other timers on the
  // shared scheduler do not matter.
  const size_t timers_before = Scheduler::main().pending_timers();
  {
    std::vector<Lifetime> screens(100);
    for (const Lifetime& screen : screens) {
      wait_for_signal(screen.weak(), never, alive, resumed).detach();
      wait_an_hour(screen.weak(), alive, resumed).detach();
    }
    // Each of the 100 screens has two tasks, and both ran up to their wait as soon as they were
    // called.
    EXPECT_EQ(alive, 200);
  }
  Lifetime kept;
  wait_for_signal(kept.weak(), never, alive, resumed).detach();
  // One frame ends the 200 tasks whose screens are gone and removes their hour-long timers,
  // without waiting for the signal or the deadline.
  Scheduler::main().advance_frame(1.0 / 60);
  EXPECT_EQ(alive, 1) << "only the task of the screen still shown waits on";
  EXPECT_EQ(Scheduler::main().pending_timers(), timers_before);
  // The signal still holds the freed tasks' places; firing it resumes only the live one.
  never.emit();
  EXPECT_EQ(resumed, 1);
  EXPECT_EQ(alive, 0);
  EXPECT_EQ(cancel_orphaned_tasks(), 0u);
}

TEST(Task, ExplicitCancelAndCancelAll) {
  Recorder r;
  auto t = sleeper(r, "t", 5.0);
  t.cancel();
  // The run goes past the 5 s deadline to show that the cancelled task's timer does not resume it.
  Scheduler::main().run_for(6.0, 2);
  EXPECT_TRUE(t.cancelled());
  auto u = sleeper(r, "u", 5.0);
  Scheduler::main().cancel_all();
  EXPECT_TRUE(u.cancelled());
  EXPECT_EQ(r.log, (std::vector<std::string>{"t:start", "u:start"}));
}

struct Service {
  int loads = 0;
  SharedTask<std::string> pending;
  Task<std::string> load_once() {
    co_await wait_seconds(0.5);
    ++loads;
    co_return std::string("payload");
  }
  Task<std::string> get() {
    // A load starts only when none is running or done, so a default SharedTask must report false
    // for both. Because load_once starts at once, the second caller already finds it running and
    // awaits the same result.
    if (!pending.running() && !pending.done()) pending = SharedTask<std::string>(load_once());
    co_return co_await pending;
  }
};

TEST(Task, SharedTaskRunsOnceForConcurrentCallers) {
  Service svc;
  auto a = svc.get();
  auto b = svc.get();
  auto c = svc.get();
  // In four frames of 0.25 s the 0.5 s load ends on the second, and all three callers get its one
  // result.
  Scheduler::main().run_for(1.0, 4);
  EXPECT_EQ(svc.loads, 1);
  EXPECT_EQ(a.result(), "payload");
  EXPECT_EQ(b.result(), "payload");
  EXPECT_EQ(c.result(), "payload");
  auto late = svc.get();  // a finished shared task answers at once
  EXPECT_TRUE(late.done());
  EXPECT_EQ(svc.loads, 1);
}

// The throw comes after a suspension, so the error has to travel from a resumed task to its
// awaiter, not from the starting call.
Task<int> thrower() {
  co_await next_frame();
  throw std::runtime_error("boom");
}
Task<std::string> catcher() {
  try {
    co_await thrower();
  } catch (const std::runtime_error& e) {
    co_return std::string(e.what());
  }
  co_return std::string("none");
}

TEST(Task, ErrorsReachTheAwaiter) {
  auto t = catcher();
  Scheduler::main().advance_frame(0.016);
  ASSERT_TRUE(t.done());
  EXPECT_EQ(t.result(), "boom");
}

TEST(Scheduler, DeferredCallsRunInOrderAtFrameEnd) {
  Scheduler& s = Scheduler::main();
  std::vector<int> order;
  // A call deferred from inside a deferred call joins the end of the queue and still runs in the
  // same frame: 1, then 2, then 3.
  s.call_deferred([&] {
    order.push_back(1);
    s.call_deferred([&] { order.push_back(3); });
  });
  s.call_deferred([&] { order.push_back(2); });
  EXPECT_TRUE(order.empty());
  s.advance_frame(0.016);
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST(Scheduler, CallbackTimersAndCancel) {
  Scheduler& s = Scheduler::main();
  int fired = 0;
  const TimerId keep = s.add_timer(1.0, {}, [&] { ++fired; });
  // Adding 100 instead of 1 makes it plain in the total if the cancelled timer fires.
  const TimerId drop = s.add_timer(1.0, {}, [&] { fired += 100; });
  EXPECT_TRUE(s.cancel_timer(drop));
  EXPECT_FALSE(s.cancel_timer(drop));
  s.run_for(1.0, 30);  // 30 frames of 1/30 s reach a 1 s timer exactly
  EXPECT_EQ(fired, 1);
  // A timer that has fired can no longer be cancelled, just like one cancelled before.
  EXPECT_FALSE(s.cancel_timer(keep));
}

// What a driver of simulated time reads to skip ahead: the next live timer in
// real seconds (game timers at the time scale; while paused only those that
// run always) and whether anyone waits for the next frame.
TEST(Scheduler, NextTimerAndFrameWaitersForADriverOfTime) {
  Scheduler s;
  EXPECT_TRUE(std::isinf(s.seconds_to_next_timer()));
  const TimerId real = s.add_timer(3.0, {Clock::REAL, true}, [] {});
  s.add_timer(4.0, {Clock::GAME}, [] {});
  EXPECT_DOUBLE_EQ(s.seconds_to_next_timer(), 3.0);
  s.set_time_scale(4.0);
  // The game timer's 4 s at scale 4 take 1 real second, which is now sooner than the real timer's
  // 3 s.
  EXPECT_DOUBLE_EQ(s.seconds_to_next_timer(), 1.0) << "a game second passes four times as fast";
  s.set_paused(true);
  EXPECT_DOUBLE_EQ(s.seconds_to_next_timer(), 3.0) << "a paused game timer never comes due; this one runs always";
  s.cancel_timer(real);
  EXPECT_TRUE(std::isinf(s.seconds_to_next_timer()));
  s.set_paused(false);
  // Half a real second is 2 game seconds at scale 4; the 2 that remain take 0.5 real seconds.
  s.advance_frame(0.5);
  EXPECT_DOUBLE_EQ(s.seconds_to_next_timer(), 0.5);

  EXPECT_EQ(s.frame_waiters(), 0u);
  // The scheduler is passed as a parameter, not captured: the lambda object dies at the end of
  // this statement, while parameters are kept in the coroutine frame.
  Task<void> waiting = [](Scheduler* on) -> Task<void> { co_await next_frame(on); }(&s);
  EXPECT_EQ(s.frame_waiters(), 1u);
  // A frame of zero length still counts as a frame and resumes those waiting for one.
  s.advance_frame(0.0);
  EXPECT_TRUE(waiting.done());
  EXPECT_EQ(s.frame_waiters(), 0u);
}

Task<void> ticker(int& ticks) {
  for (;;) {
    co_await next_frame();
    ++ticks;
  }
}

TEST(Scheduler, TwentySimulatedSecondsOverSixHundredFrames) {
  Scheduler& s = Scheduler::main();
  int ticks = 0;
  Recorder r;
  auto t = ticker(ticks);
  std::vector<Task<void>> sleepers;
  // The delays run from 0 to 9.9 s, each used twice, so they include a zero wait and all fall due
  // within the 20 s.
  for (int i = 0; i < 200; ++i) sleepers.push_back(sleeper(r, "s", 0.1 * (i % 100)));
  s.run_for(20.0, 600);
  EXPECT_EQ(ticks, 600);
  // This is an absolute reading, so it needs the main game clock to start at zero and run unpaused
  // at scale 1.
  EXPECT_NEAR(s.time(Clock::GAME), 20.0, 1e-9);
  for (auto& sl : sleepers) EXPECT_TRUE(sl.done());
}

}  // namespace

namespace {
// The timer resumes the task in the middle of a frame. If next_frame were served in that same
// frame, both recorded numbers would be equal.
Task<void> sleep_then_frame(std::vector<uint64_t>& frames) {
  co_await wait_seconds(0.01);
  frames.push_back(Scheduler::main().frame());
  co_await next_frame();
  frames.push_back(Scheduler::main().frame());
}
}  // namespace

TEST(Scheduler, NextFrameAfterATimerIsReallyTheNextFrame) {
  std::vector<uint64_t> frames;
  auto t = sleep_then_frame(frames);
  Scheduler::main().advance_frame(0.02);
  Scheduler::main().advance_frame(0.02);
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[1], frames[0] + 1);
}
