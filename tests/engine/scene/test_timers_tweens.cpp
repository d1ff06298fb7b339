// Timers and tweens under the simulated clock: time scale, real time, pause,
// easing values at given times, sequencing, and lifetime binding.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/scheduler.h"
#include "engine/scene/canvas_item.h"
#include "engine/scene/scene_tree.h"
#include "engine/scene/timer.h"
#include "engine/scene/tween.h"

namespace kelvari {
namespace {

// Every test builds its own SceneTree, sets up timers or tweens, and then moves time by hand with
// run_for(), which takes real seconds and the number of equal frames to split them into. The tree
// multiplies real time by its scale to get game time, which timers and tweens follow unless told
// otherwise. Events are only noticed on frame boundaries, so the expected counts depend on the
// frame size as well as the total. Callbacks record into local counters and lists that are checked
// between runs.
TEST(SceneTimers, GameTimeFollowsTheScaleAndRealTimeDoesNot) {
  SceneTree tree;
  tree.set_time_scale(2.0);
  int game_fired = 0, real_fired = 0;
  tree.create_timer(1.0)->timeout.connect([&] { ++game_fired; });
  tree.create_timer(1.0, {Clock::REAL})->timeout.connect([&] { ++real_fired; });

  // At scale 2 this is 0.8 s of game time, still short of the 1 s timer.
  tree.run_for(0.4, 4);
  EXPECT_EQ(game_fired, 0);
  tree.run_for(0.1, 1);  // 0.5 s real = 1.0 s game
  EXPECT_EQ(game_fired, 1);
  EXPECT_EQ(real_fired, 0);
  // Real time now totals 1.0 s, which fires the real timer. Game time totals 2.0 s, when a
  // repeating timer would have fired a second time.
  tree.run_for(0.5, 5);
  EXPECT_EQ(real_fired, 1);
  EXPECT_EQ(game_fired, 1);  // one-shot
}

TEST(SceneTimers, PauseStopsTimersUnlessTheyProcessAlways) {
  SceneTree tree;
  int normal = 0, always = 0;
  tree.create_timer(0.2)->timeout.connect([&] { ++normal; });
  // The second option keeps this timer counting while the tree is paused.
  tree.create_timer(0.2, {Clock::GAME, true})->timeout.connect([&] { ++always; });
  tree.set_paused(true);
  tree.run_for(0.5, 5);
  EXPECT_EQ(normal, 0);
  EXPECT_EQ(always, 1);
  tree.set_paused(false);
  // The paused 0.5 s counted for nothing, so the normal timer still needs its full 0.2 s here.
  tree.run_for(0.2, 2);
  EXPECT_EQ(normal, 1);
}

TEST(SceneTimers, RepeatingTimerCarriesItsOvershoot) {
  SceneTree tree;
  int fired = 0;
  // The last argument makes the timer repeat. It first fires at 0.3, which is 0.05 late, and that
  // excess counts towards the next period, due at 0.5. Restarting from the frame that fired would
  // give only 0.3, 0.6 and 0.9, three shots instead of four.
  auto timer = tree.create_timer(0.25, {}, true);
  timer->timeout.connect([&] { ++fired; });
  tree.run_for(1.0, 10);  // fires at 0.3, 0.5, 0.8, 1.0 (frames of 0.1)
  EXPECT_EQ(fired, 4);
  timer->stop();
  tree.run_for(1.0, 10);
  EXPECT_EQ(fired, 4);
}

TEST(TimerNode, OneShotAndRepeatingAndPausedWithItsSubtree) {
  SceneTree tree;
  auto* holder = tree.root().make_child<Node>("Holder");
  auto* once = holder->make_child<Timer>();
  once->set_one_shot(true);
  once->set_wait_time(0.3);
  auto* again = holder->make_child<Timer>();
  again->set_wait_time(0.2);
  int once_n = 0, again_n = 0;
  once->timeout.connect([&] { ++once_n; });
  again->timeout.connect([&] { ++again_n; });
  once->start();
  again->start();

  // The one-shot ends at 0.3. The repeating timer fires at 0.2, 0.4 and 0.6, the last on the final
  // frame, so it has just begun a new period.
  tree.run_for(0.6, 6);
  EXPECT_EQ(once_n, 1);
  EXPECT_EQ(again_n, 3);
  EXPECT_TRUE(once->is_stopped());

  // The timers inherit their mode, so disabling the holder freezes both. The time left stays at
  // the full 0.2 instead of being reset or used up.
  holder->set_process_mode(ProcessMode::DISABLED);
  tree.run_for(0.6, 6);
  EXPECT_EQ(again_n, 3);
  EXPECT_NEAR(again->time_left(), 0.2, 1e-9);
}

TEST(TimerNode, IgnoringTheTimeScaleCountsRealSeconds) {
  SceneTree tree;
  tree.set_time_scale(0.2);  // the end-of-battle slow motion
  auto* hold = tree.root().make_child<Timer>();
  hold->set_one_shot(true);
  hold->set_ignore_time_scale(true);
  hold->set_wait_time(1.0);
  auto* scaled = tree.root().make_child<Timer>();
  scaled->set_one_shot(true);
  scaled->set_wait_time(1.0);
  hold->start();
  scaled->start();
  // One real second is 0.2 s of game time at this scale, so the scaled timer has 0.8 s left while
  // the other has finished.
  tree.run_for(1.0, 10);
  EXPECT_TRUE(hold->is_stopped());
  EXPECT_FALSE(scaled->is_stopped());
  EXPECT_NEAR(scaled->time_left(), 0.8, 1e-9);
}

TEST(SceneTimers, AwaitedWaitsFollowTheScaleOrRealTime) {
  SceneTree tree;
  tree.set_time_scale(4.0);
  std::vector<std::string> order;
  // The list is passed as a parameter and not captured. Parameters are copied into the coroutine
  // frame, whereas captures live in the lambda object, a temporary that is gone before the wait
  // ends.
  auto game = [](std::vector<std::string>* o) -> Task<> {
    co_await wait_seconds(1.0);
    o->push_back("game");
  }(&order);
  auto real = [](std::vector<std::string>* o) -> Task<> {
    co_await wait_seconds(1.0, {Clock::REAL});
    o->push_back("real");
  }(&order);
  // 0.3 s real is 1.2 s of game time at scale 4, past the game wait but well short of the real
  // one.
  tree.run_for(0.3, 3);
  EXPECT_EQ(order, (std::vector<std::string>{"game"}));
  tree.run_for(0.7, 7);
  EXPECT_EQ(order, (std::vector<std::string>{"game", "real"}));
}

// ---- Tweens ----

struct EaseCase {
  Trans trans;
  Ease ease;
  // The tween lasts 1 s, so this is both the fraction done and the seconds to run.
  double t;
  double expected;  // eased progress at t
};

TEST(Tweens, EasingValuesAtGivenTimes) {
  // OUT mirrors IN: QUAD IN at 0.5 is 0.25, so OUT is 1 - 0.25 = 0.75. IN_OUT fits both into
  // halves, so at 0.25 it is half of IN at 0.5, or 0.125. OUT_IN swaps the halves and gives 0.75 /
  // 2 = 0.375. BACK and ELASTIC leave the range 0 to 1 on purpose.
  const EaseCase cases[] = {
      {Trans::LINEAR, Ease::IN_OUT, 0.3, 0.3},
      {Trans::SINE, Ease::IN, 0.5, 1.0 - std::cos(M_PI / 4)},
      {Trans::SINE, Ease::OUT, 0.5, std::sin(M_PI / 4)},
      {Trans::QUAD, Ease::IN, 0.5, 0.25},
      {Trans::QUAD, Ease::OUT, 0.5, 0.75},
      {Trans::QUAD, Ease::IN_OUT, 0.25, 0.125},
      {Trans::QUAD, Ease::IN_OUT, 0.75, 0.875},
      {Trans::CUBIC, Ease::IN, 0.5, 0.125},
      {Trans::CUBIC, Ease::OUT, 0.5, 0.875},
      {Trans::BACK, Ease::IN, 0.5, -0.0876975},
      {Trans::BACK, Ease::OUT, 0.5, 1.0876975},
      {Trans::ELASTIC, Ease::IN, 0.5, -0.015625},
      {Trans::ELASTIC, Ease::OUT, 0.5, 1.015625},
      {Trans::BOUNCE, Ease::OUT, 0.5, 0.765625},
      {Trans::EXPO, Ease::OUT, 0.5, 1.0 - std::pow(2.0, -5.0)},
      {Trans::EXPO, Ease::IN, 0.5, std::pow(2.0, -5.0)},
      {Trans::QUART, Ease::OUT, 0.5, 0.9375},
      {Trans::QUINT, Ease::IN, 0.5, 0.03125},
      {Trans::CIRC, Ease::OUT, 0.5, std::sqrt(0.75)},
      {Trans::BOUNCE, Ease::IN, 0.5, 0.234375},
      {Trans::BOUNCE, Ease::IN_OUT, 0.25, 0.1171875},
      {Trans::SINE, Ease::IN_OUT, 0.25, (1.0 - std::cos(M_PI / 4)) / 2},
      {Trans::BACK, Ease::IN_OUT, 0.25, -0.0876975 / 2},
      {Trans::QUAD, Ease::OUT_IN, 0.25, 0.375},
  };
  for (const auto& c : cases) {
    SceneTree tree;
    auto* sprite = tree.root().make_child<Node2D>("Sprite");
    auto tween = sprite->create_tween();
    tween->tween_property(sprite, "position:x", 100.0, 1.0).set_trans(c.trans).set_ease(c.ease);
    // Uses frames of 0.05 s, so t = 0.3 takes 6. Rounding, unlike truncation, cannot lose a frame
    // when the product falls just below a whole number.
    const int frames = static_cast<int>(std::lround(c.t * 20));
    tree.run_for(c.t, frames);
    EXPECT_NEAR(sprite->position().x, 100.0 * c.expected, 1e-4)
        << "trans " << static_cast<int>(c.trans) << " ease " << static_cast<int>(c.ease) << " t " << c.t;
    // Runs well past the end. The check is exact because the last value must be the target itself,
    // not a curve result that is merely close.
    tree.run_for(1.0, 20);
    EXPECT_DOUBLE_EQ(sprite->position().x, 100.0) << "ends exactly on the final value";
  }
}

TEST(Tweens, ChainedStepsCarryLeftoverTimeAndParallelStepsRunTogether) {
  SceneTree tree;
  auto* card = tree.root().make_child<Node2D>("Card");
  std::vector<std::string> events;
  auto tween = card->create_tween();
  tween->tween_property(card, "position", Vec2{10, 0}, 0.25);
  tween->tween_property(card, "scale", Vec2{2, 2}, 0.5);
  // parallel() ties this to the scale step before it, so both start once the position step ends.
  tween->parallel().tween_property(card, "modulate", Color{1, 1, 1, 0}, 0.5);
  // Captures the shared pointer by reference. A copy held in the tween's own callback would make
  // the tween keep itself alive.
  tween->tween_callback([&] { events.push_back("done at " + std::to_string(tween->elapsed_time())); });
  tween->finished.connect([&] { events.push_back("finished"); });

  tree.run_for(0.3, 3);  // 0.05 s into the second step
  EXPECT_EQ(card->position(), (Vec2{10, 0}));
  // 0.05 s of a 0.5 s step is one tenth, so scale goes from 1 to 1.1 and alpha from 1 to 0.9.
  // Dropping the leftover would leave both at their starting values.
  EXPECT_NEAR(card->scale().x, 1.1, 1e-9);
  EXPECT_NEAR(card->modulate().a, 0.9, 1e-9);
  tree.run_for(0.5, 5);
  EXPECT_EQ(card->scale(), (Vec2{2, 2}));
  // The steps total 0.75 s and 0.8 s have run. The callback is a step of its own, so it comes
  // before the finished signal.
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[1], "finished");
  // A finished tween is invalid and dropped by the tree even though the test still holds a pointer
  // to it.
  EXPECT_FALSE(tween->is_valid());
  EXPECT_EQ(tree.live_tween_count(), 0u);
}

TEST(Tweens, SetParallelJoinsEveryStepUntilChainStartsANewOne) {
  SceneTree tree;
  auto* n = tree.root().make_child<Node2D>("N");
  std::vector<int> steps;
  auto tween = n->create_tween();
  tween->set_parallel();
  tween->tween_property(n, "position:x", 10.0, 0.2).from(5.0);
  tween->tween_property(n, "position:y", 10.0, 0.4);
  // chain() opens a new step once. Parallel mode stays on, so the scale tween after it joins the
  // rotation.
  tween->chain().tween_property(n, "rotation", 1.0, 0.2);
  tween->tween_property(n, "scale", Vec2{3, 3}, 0.2);
  tween->step_finished.connect([&](int i) { steps.push_back(i); });

  tree.run_for(0.1, 1);
  // Half of the way from 5 to 10 is 7.5. The y tween lasts 0.4 s and is a quarter done, giving
  // 2.5.
  EXPECT_NEAR(n->position().x, 7.5, 1e-9);  // from 5, not from the current 0
  EXPECT_NEAR(n->position().y, 2.5, 1e-9);
  EXPECT_DOUBLE_EQ(n->rotation(), 0.0);
  // A step lasts as long as its longest member, here 0.4 s. The second step is then 0.1 s into its
  // 0.2 s, so rotation is 0.5 and scale is halfway from 1 to 3.
  tree.run_for(0.4, 4);  // 0.5 s: the first step ended at 0.4
  EXPECT_EQ(steps, (std::vector<int>{0}));
  EXPECT_NEAR(n->rotation(), 0.5, 1e-9);
  EXPECT_NEAR(n->scale().x, 2.0, 1e-9);
  tree.run_for(0.1, 1);
  EXPECT_EQ(steps, (std::vector<int>{0, 1}));
  EXPECT_FALSE(tween->is_valid());
}

TEST(Tweens, RelativeDelayedLoopedAndMethodSteps) {
  SceneTree tree;
  auto* n = tree.root().make_child<Node2D>("N");
  n->set_position({5, 5});
  std::vector<double> seen;
  // set_loops() returns a reference, so shared_from_this() turns it back into an owning pointer
  // before the temporary from create_tween() goes away.
  auto tween = n->create_tween().get()->set_loops(2).shared_from_this();
  // One loop takes 0.1 s of delay, 0.2 s of movement and 0.1 s for the method step, 0.4 s in all.
  // Being relative, the move adds 10 to wherever the node stands when it starts.
  tween->tween_property(n, "position", Vec2{10, 0}, 0.2).as_relative().set_delay(0.1);
  tween->tween_method([&](const Value& v) { seen.push_back(from_value<double>(v)); }, 0.0, 1.0, 0.1);
  int loops = 0;
  tween->loop_finished.connect([&](int) { ++loops; });

  tree.run_for(0.1, 1);
  EXPECT_EQ(n->position(), (Vec2{5, 5})) << "untouched during the delay";
  tree.run_for(0.2, 2);
  EXPECT_EQ(n->position(), (Vec2{15, 5}));
  // At 0.7 s in total the second loop, begun at 0.4, has spent its delay and finished its move
  // from 15 to 25.
  tree.run_for(0.4, 4);
  EXPECT_EQ(n->position(), (Vec2{25, 5})) << "the second loop starts from where the first ended";
  EXPECT_EQ(loops, 1);
  EXPECT_TRUE(tween->is_valid());
  tree.run_for(0.1, 1);
  EXPECT_EQ(loops, 1) << "not announced after the final loop";
  EXPECT_FALSE(tween->is_valid());
  ASSERT_FALSE(seen.empty());
  EXPECT_DOUBLE_EQ(seen.back(), 1.0);
}

TEST(Tweens, ABoundTweenDiesWithItsNodeAndPausesWithIt) {
  SceneTree tree;
  auto* parent = tree.root().make_child<Node>("Director");
  auto* fx = parent->make_child<Node2D>("Fx");
  bool called = false;
  auto tween = fx->create_tween();
  tween->tween_property(fx, "position:x", 50.0, 1.0);
  tween->tween_callback([&] { called = true; });

  // The tween is bound to fx, which inherits its mode from the parent, so disabling the parent
  // holds the tween at its start.
  parent->set_process_mode(ProcessMode::DISABLED);
  tree.run_for(0.5, 5);
  EXPECT_DOUBLE_EQ(fx->position().x, 0.0);
  parent->set_process_mode(ProcessMode::INHERIT);
  tree.run_for(0.5, 5);
  EXPECT_NEAR(fx->position().x, 25.0, 1e-9);

  // The pointer fx must not be used after this run. Two seconds would have been ample to finish
  // the tween and call back, so silence proves that it died with the node.
  fx->queue_free();
  tree.run_for(2.0, 10);
  EXPECT_FALSE(called);
  EXPECT_FALSE(tween->is_valid());
  EXPECT_EQ(tree.live_tween_count(), 0u);
}

TEST(Tweens, UnboundTweensStopWhileThePauseLastsUnlessToldToProcess) {
  SceneTree tree;
  auto* n = tree.root().make_child<Node2D>("N");
  // Created by the tree and not by n, so no node's process mode governs it, only the tree's pause.
  auto stopping = tree.create_tween();
  stopping->tween_property(n, "position:x", 1.0, 1.0);
  auto running = tree.create_tween();
  running->set_pause_mode(Tween::PauseMode::PROCESS);
  running->tween_property(n, "position:y", 1.0, 1.0);
  tree.set_paused(true);
  tree.run_for(0.5, 5);
  EXPECT_DOUBLE_EQ(n->position().x, 0.0);
  EXPECT_NEAR(n->position().y, 0.5, 1e-9);
}

TEST(Tweens, TimeScaleSpeedsTweensUnlessIgnored) {
  SceneTree tree;
  tree.set_time_scale(2.0);
  auto* a = tree.root().make_child<Node2D>("A");
  auto* b = tree.root().make_child<Node2D>("B");
  // The returned pointer is discarded, which shows that the tree itself keeps a running tween
  // alive.
  a->create_tween()->tween_property(a, "position:x", 1.0, 1.0);
  b->create_tween()->set_ignore_time_scale().tween_property(b, "position:x", 1.0, 1.0);
  tree.run_for(0.25, 5);
  // 0.25 s real is 0.5 s of game time at scale 2, so a has covered half its path and b a quarter.
  EXPECT_NEAR(a->position().x, 0.5, 1e-9);
  EXPECT_NEAR(b->position().x, 0.25, 1e-9);
}

TEST(Tweens, AwaitingATweenResumesWhenItFinishesOrIsKilled) {
  SceneTree tree;
  auto* n = tree.root().make_child<Node2D>("N");
  std::vector<std::string> order;
  auto finishing = n->create_tween();
  finishing->tween_interval(0.2);
  auto killed = n->create_tween();
  killed->tween_interval(5.0);
  // The coroutine receives its own copies of both pointers, so the tweens it waits on stay alive
  // for as long as it is suspended.
  auto waiter = [](std::shared_ptr<Tween> a, std::shared_ptr<Tween> b, std::vector<std::string>* o) -> Task<> {
    co_await a->wait();
    o->push_back("finished");
    co_await b->wait();
    o->push_back("killed");
  }(finishing, killed, &order);
  tree.run_for(0.3, 3);
  EXPECT_EQ(order, (std::vector<std::string>{"finished"}));
  // kill() resumes the waiter within the call itself: the next check passes with no frame run in
  // between.
  killed->kill();
  EXPECT_EQ(order, (std::vector<std::string>{"finished", "killed"}));
  EXPECT_TRUE(waiter.done());
}

TEST(Tweens, UnknownPropertyIsReportedAndSkipped) {
  SceneTree tree;
  auto* n = tree.root().make_child<Node2D>("N");
  // Installed before the tween is made, so the message is caught whether it is logged at setup or
  // on the first frame.
  LogCapture log;
  auto tween = n->create_tween();
  tween->tween_property(n, "no_such", 1.0, 0.1);
  tree.run_for(0.2, 2);
  EXPECT_TRUE(log.contains("Tween: 'N' (Node2D) has no property 'no_such'"));
  // The bad step does not leave the tween stuck: it runs to its end like any other.
  EXPECT_FALSE(tween->is_valid());
}

}  // namespace
}  // namespace kelvari
