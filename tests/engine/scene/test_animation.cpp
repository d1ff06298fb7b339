// Animation players: value tracks, method tracks firing at the right frames,
// request semantics, backwards play, queueing, RESET, and waits that always end.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/scene/animation.h"
#include "engine/scene/canvas_item.h"
#include "engine/scene/scene_tree.h"

namespace kelvari {

// A node with methods that animation tracks can call; it notes the frame of each call.
class Stage : public Node2D {
  // static_class() is not written out in the class body; the macro stands in for its declaration,
  // and its definition follows the class.
  KELVARI_NODE(Stage, Node2D)

 public:
  std::vector<std::pair<std::string, uint64_t>> calls;
  // A stage outside a tree has no frame counter to read, so such a call is noted with frame 0.
  void note(const std::string& what) { calls.emplace_back(what, tree() ? tree()->frame() : 0); }
};

// The description is a function-local static, so define() runs on the first call only and the
// returned reference stays valid for later callers.
const NodeClass& Stage::static_class() {
  static const NodeClass cls = NodeClass::define<Stage>("Stage", [](NodeClass& c) {
    // args[0] is read without checking the count, so a method key that calls mark has to carry at
    // least one argument.
    c.method("mark", [](Node& n, const Dict& args) { static_cast<Stage&>(n).note(to_str(args[0])); });
    // remove_child() hands back the owning pointer and nothing keeps it here, so the player is
    // destroyed inside this call, while it is still working through its own method keys.
    c.method("free_player",
             [](Node& n, const Dict&) { n.find_child("Anim")->parent()->remove_child(n.find_child("Anim")); });
  });
  return cls;
}

namespace {

// Seconds per simulated frame; the expected positions and frame numbers below are worked out from
// it.
constexpr double STEP = 0.1;

// A stage with a player whose "pop" animation lasts 1 s: position 0 -> 100 and
// method keys at 0, 0.25, 0.5 and 1.0.
struct Fixture {
  // The tree owns both nodes. The raw pointers below only borrow them, so player dangles once a
  // test frees the node.
  SceneTree tree;
  Stage* stage = nullptr;
  AnimationPlayer* player = nullptr;

  Fixture() {
    stage = tree.root().make_child<Stage>("Stage");
    player = stage->make_child<AnimationPlayer>("Anim");
    auto pop = std::make_shared<Animation>();
    pop->length = 1.0;
    // The path "." leads to the stage, not to the player: tracks are resolved from the player's
    // parent, which is why the tests read stage->position().
    Track& move = pop->add_value_track(".", "position:x");
    move.keys = {{0.0, 0.0}, {1.0, 100.0}};
    Track& calls = pop->add_method_track(".");
    // Each key passes its own time as text. std::to_string prints six decimals, so 0.25 arrives as
    // "0.250000", the spelling the expected lists use.
    for (double t : {0.0, 0.25, 0.5, 1.0}) calls.method_keys.push_back({t, "mark", Dict::array({std::to_string(t)})});
    player->add_animation("pop", pop);
    auto reset = std::make_shared<Animation>();
    // A pose needs no duration: one key at time 0 holds the whole value. Alpha 0 is what the reset
    // test looks for.
    reset->length = 0.0;
    reset->add_value_track(".", "modulate").keys = {{0.0, Color{1, 1, 1, 0}}};
    player->add_animation("RESET", reset);
  }
  uint64_t start_frame() const { return tree.frame(); }
  // run_for() takes the total time and the number of frames to split it into, so frames(3)
  // advances 0.3 s in three frames of 0.1 s.
  void frames(int n) { tree.run_for(STEP * n, n); }
};

// Twelve frames run two past the end of the 1 s animation, so a key that fired again after the
// finish would show up as an extra call.
TEST(AnimationPlayer, MethodTracksCallAtTheFramesThatReachTheirKeys) {
  Fixture f;
  const uint64_t f0 = f.tree.frame();
  f.player->play("pop");
  f.frames(12);
  using Call = std::pair<std::string, uint64_t>;
  // Frames of 0.1 s: the key at 0 on the first frame, 0.25 on the third
  // (0.2 -> 0.3), 0.5 on the fifth, the end key on the tenth.
  EXPECT_EQ(
      f.stage->calls,
      (std::vector<Call>{{"0.000000", f0 + 1}, {"0.250000", f0 + 3}, {"0.500000", f0 + 5}, {"1.000000", f0 + 10}}));
  EXPECT_FALSE(f.player->is_playing());
  // The last value stays in place after the finish; the node does not go back to where it was
  // before play.
  EXPECT_DOUBLE_EQ(f.stage->position().x, 100.0);
}

// Three frames reach 0.3 s, and 0 -> 100 over 1 s gives 30 there. The seek is checked with no
// frame in between, so it has to write 75 to the stage itself.
TEST(AnimationPlayer, ValueTracksInterpolateAndSeekAppliesAtOnce) {
  Fixture f;
  f.player->play("pop");
  f.frames(3);
  EXPECT_NEAR(f.stage->position().x, 30.0, 1e-9);
  f.player->seek(0.75);
  EXPECT_NEAR(f.stage->position().x, 75.0, 1e-9);
  EXPECT_NEAR(f.player->current_position(), 0.75, 1e-9);
}

// Four frames reach 0.4 s. The repeated play() keeps that position, so one more frame gives 0.5; a
// restart would give 0.1, which is what play_from_start() yields after its single frame.
TEST(AnimationPlayer, RequestingThePlayingAnimationContinuesItAndFromStartRestarts) {
  Fixture f;
  f.player->play("pop");
  f.frames(4);
  f.player->play("pop");
  f.frames(1);
  EXPECT_NEAR(f.player->current_position(), 0.5, 1e-9);
  f.player->play_from_start("pop");
  f.frames(1);
  EXPECT_NEAR(f.player->current_position(), 0.1, 1e-9);
}

// Playback starts at 1.0, so the end key fires first and ten frames bring the position down to 0.
// Only the order of the calls is compared, not their frames.
TEST(AnimationPlayer, BackwardsPlayRunsFromTheEndAndCallsKeysInReverse) {
  Fixture f;
  f.player->play_backwards("pop");
  f.frames(10);
  std::vector<std::string> order;
  for (const auto& c : f.stage->calls) order.push_back(c.first);
  EXPECT_EQ(order, (std::vector<std::string>{"1.000000", "0.500000", "0.250000", "0.000000"}));
  EXPECT_DOUBLE_EQ(f.stage->position().x, 0.0);
}

TEST(AnimationPlayer, FinishedSignalThenTheQueuedAnimation) {
  Fixture f;
  auto idle = std::make_shared<Animation>();
  idle->length = 0.5;
  idle->loop = true;
  f.player->add_animation("idle", idle);
  std::vector<std::string> events;
  // Both listeners are connected before play(), because "started pop" is among the expected
  // events.
  f.player->animation_finished.connect([&](const std::string& n) { events.push_back("finished " + n); });
  f.player->animation_started.connect([&](const std::string& n) { events.push_back("started " + n); });
  f.player->play("pop");
  f.player->queue("idle");
  // The first ten frames finish pop and the other five belong to idle. The finish is reported
  // before the queued animation announces its start.
  f.frames(15);
  EXPECT_EQ(events, (std::vector<std::string>{"started pop", "finished pop", "started idle"}));
  EXPECT_TRUE(f.player->is_playing("idle"));  // looping: never finishes
}

TEST(AnimationPlayer, AutoplayStartsWhenThePlayerIsReady) {
  SceneTree tree;
  // The player is filled and given its autoplay name while still detached, since entering the tree
  // is what makes it ready. is_playing() is already true after add_child(), before a frame has
  // run.
  auto player = std::make_unique<AnimationPlayer>("Click");
  auto anim = std::make_shared<Animation>();
  anim->length = 0.2;
  player->add_animation("click", anim);
  player->set_autoplay("click");
  AnimationPlayer* p = tree.root().add_child(std::move(player));
  EXPECT_TRUE(p->is_playing("click"));
  tree.run_for(0.2, 2);
  EXPECT_FALSE(p->is_playing());
}

// No frame runs between apply_reset() and the check, so the pose is written by the call itself. A
// player without a "RESET" animation answers false, even outside a tree.
TEST(AnimationPlayer, ResetAppliesTheRestPoseAtOnce) {
  Fixture f;
  EXPECT_TRUE(f.player->apply_reset());
  EXPECT_DOUBLE_EQ(f.stage->modulate().a, 0.0);
  AnimationPlayer bare;
  EXPECT_FALSE(bare.apply_reset());
}

TEST(AnimationPlayer, WaitsEndOnFinishStopReplacementAndMissingNames) {
  Fixture f;
  auto other = std::make_shared<Animation>();
  other->length = 0.3;
  f.player->add_animation("other", other);
  std::vector<std::string> order;
  // The lambda captures nothing and takes pointers as parameters. Parameters are kept in the
  // coroutine's own frame, while captures would live in the lambda object, a temporary that is
  // gone after this statement.
  auto waiter = [](AnimationPlayer* p, std::vector<std::string>* o) -> Task<> {
    // A name the player lacks ends the wait at once, so the coroutine runs on through the first
    // play("pop") before the caller gets control back.
    co_await p->wait_finished("missing");
    o->push_back("missing");
    p->play("pop");
    co_await p->wait_finished("pop");
    o->push_back("pop ended");
    p->play("pop");
    // With no name given, the wait is for whatever is playing, here the second run of pop.
    co_await p->wait_finished();
    o->push_back("pop stopped");
    p->play("pop");
    co_await p->wait_finished("pop");
    o->push_back("pop replaced");
    co_await p->wait_finished("other");
    o->push_back("other ended");
  }(f.player, &order);
  EXPECT_EQ(order, (std::vector<std::string>{"missing"}));
  f.frames(10);
  EXPECT_EQ(order, (std::vector<std::string>{"missing", "pop ended"}));
  // stop() resumes the waiter with no frame in between. The waiter then starts pop a third time,
  // which is the run that play("other") replaces below.
  f.player->stop();
  EXPECT_EQ(order.back(), "pop stopped");
  // The wait on pop ends because another animation took over. By then "other" already counts as
  // playing, so the coroutine's next wait lasts its full 0.3 s, three frames.
  f.player->play("other");
  EXPECT_EQ(order.back(), "pop replaced");
  f.frames(3);
  EXPECT_EQ(order.back(), "other ended");
  EXPECT_TRUE(waiter.done());
}

TEST(AnimationPlayer, AWaitOnAFreedPlayerResumesAtTheEndOfTheFrame) {
  Fixture f;
  bool resumed = false;
  f.player->play("pop");
  // After its wait the coroutine writes only through flag; p points to a destroyed player by then.
  auto waiter = [](AnimationPlayer* p, bool* flag) -> Task<> {
    co_await p->wait_finished("pop");
    *flag = true;
  }(f.player, &resumed);
  f.player->queue_free();
  f.frames(1);
  f.frames(1);
  EXPECT_TRUE(resumed);
}

TEST(AnimationPlayer, AMethodKeyThatFreesThePlayerStopsPlaybackSafely) {
  Fixture f;
  auto anim = std::make_shared<Animation>();
  anim->length = 0.5;
  auto& t = anim->add_method_track(".");
  // Both keys fall due in the same frame and the first destroys the player. The second would leave
  // an "after" entry in calls, so an empty list shows that the remaining keys were dropped.
  t.method_keys = {{0.1, "free_player", Dict::array()}, {0.1, "mark", Dict::array({"after"})}};
  f.player->add_animation("boom", anim);
  f.player->play("boom");
  f.frames(3);  // would run on a destroyed player without the check (ASan)
  EXPECT_EQ(f.stage->find_child("Anim"), nullptr);
  EXPECT_TRUE(f.stage->calls.empty());
}

TEST(AnimationPlayer, TracksCanBeReadAndRewrittenAtRunTime) {
  Fixture f;
  Animation* pop = f.player->animation("pop");
  ASSERT_NE(pop, nullptr);
  Track* move = pop->find_track_by_path(".");
  ASSERT_NE(move, nullptr);
  EXPECT_DOUBLE_EQ(move->last_key_time(), 1.0);
  // This edits the player's own animation, not a copy, so the next play() uses the new values. The
  // end key goes from 100 to 200, and five frames, halfway, give 100.
  for (auto& k : move->keys) k.value = from_value<double>(k.value) * 2.0;
  f.player->play("pop");
  f.frames(5);
  EXPECT_NEAR(f.stage->position().x, 100.0, 1e-9);
}

TEST(AnimationPlayer, MissingAnimationOrMethodIsLogged) {
  Fixture f;
  // The capture has to exist before play() is called, since the missing name is reported during
  // that call.
  LogCapture log;
  EXPECT_FALSE(f.player->play("nope"));
  EXPECT_TRUE(log.contains("AnimationPlayer: 'Anim' has no animation 'nope'"));
  auto anim = std::make_shared<Animation>();
  anim->length = 0.1;
  // The key at 0 falls due in the first frame. The message names the target node, 'Stage', and not
  // the player.
  anim->add_method_track(".").method_keys = {{0.0, "no_method", Dict::array()}};
  f.player->add_animation("bad", anim);
  f.player->play("bad");
  f.frames(1);
  EXPECT_TRUE(log.contains("AnimationPlayer: 'Stage' has no method 'no_method'"));
}

}  // namespace
}  // namespace kelvari
