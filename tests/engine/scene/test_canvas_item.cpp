// Canvas items as the renderer reads them: transforms through the chain,
// layers and the camera; inherited visibility and modulate; z order.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "engine/core/scheduler.h"
#include "engine/scene/animation.h"
#include "engine/scene/canvas_item.h"
#include "engine/scene/scene_tree.h"
#include "engine/scene/timer.h"
#include "engine/scene/tween.h"

namespace kelvari {
namespace {

// Compares within a tolerance, because rotations leave rounding residue: the cosine of a quarter
// turn does not come out as exactly 0.
void expect_vec(Vec2 actual, Vec2 expected) {
  EXPECT_NEAR(actual.x, expected.x, 1e-9);
  EXPECT_NEAR(actual.y, expected.y, 1e-9);
}

// The board doubles the slot's offset of 10, so the slot lands at (100 + 20, 50). The icon's (5,
// 0) turns into (0, 5) under the slot's rotation and doubles to (0, 10), which gives (120, 60).
TEST(CanvasItems, TransformsChainThroughItemsAndPlainNodesButNotTopLevel) {
  SceneTree tree;
  auto* board = tree.root().make_child<Node2D>("Board");
  board->set_position({100, 50});
  board->set_scale({2, 2});
  auto* group = board->make_child<Node>("Group");  // plain nodes are transparent
  auto* slot = group->make_child<Node2D>("Slot");
  slot->set_position({10, 0});
  slot->set_rotation(std::numbers::pi / 2);
  auto* icon = slot->make_child<Node2D>("Icon");
  icon->set_position({5, 0});

  expect_vec(slot->global_position(), {120, 50});
  expect_vec(icon->global_position(), {120, 60});  // rotated a quarter turn, scaled twice
  expect_vec(icon->to_local({120, 60}), {0, 0});
  EXPECT_NEAR(icon->global_rotation(), std::numbers::pi / 2, 1e-12);
  expect_vec(icon->global_scale(), {2, 2});

  // The local position is worked back through the parents' rotation and scale, so reading the
  // global position returns the value that was set.
  icon->set_global_position({0, 0});
  expect_vec(icon->global_position(), {0, 0});

  // A top-level item ignores its parents: its local position is read as global, and the board's
  // scale of 2 no longer reaches it.
  icon->set_top_level(true);
  icon->set_position({7, 7});
  expect_vec(icon->global_position(), {7, 7});
  EXPECT_EQ(icon->global_transform().get_scale(), (Vec2{1, 1}));
}

// Colours multiply per channel down the chain: the panel's alpha 0.5 times the label's (1, 0.5, 1,
// 1) gives (1, 0.5, 1, 0.5). The panel's black self-modulate shows only in its own final colour;
// otherwise the label would be black too.
TEST(CanvasItems, VisibilityAndModulateAreInheritedSelfModulateIsNot) {
  SceneTree tree;
  auto* layer = tree.root().make_child<CanvasLayer>("Hud");
  auto* panel = layer->make_child<Node2D>("Panel");
  auto* label = panel->make_child<Node2D>("Label");
  panel->set_modulate({1, 1, 1, 0.5});
  panel->set_self_modulate({0, 0, 0, 1});
  label->set_modulate({1, 0.5, 1, 1});

  EXPECT_EQ(label->inherited_modulate(), (Color{1, 0.5, 1, 0.5}));
  EXPECT_EQ(label->final_modulate(), (Color{1, 0.5, 1, 0.5}));
  EXPECT_EQ(panel->final_modulate(), (Color{0, 0, 0, 0.5}));

  // The label's own flag stays set throughout. The signal reports changes it inherits: hiding the
  // panel makes one, showing it two, hiding the layer three.
  int label_changes = 0;
  label->visibility_changed.connect([&] { ++label_changes; });
  EXPECT_TRUE(label->is_visible_in_tree());
  panel->hide();
  EXPECT_FALSE(label->is_visible_in_tree());
  EXPECT_TRUE(label->visible());
  EXPECT_EQ(label_changes, 1);
  panel->show();
  layer->set_visible(false);  // a hidden layer hides everything on it
  EXPECT_FALSE(label->is_visible_in_tree());
  EXPECT_EQ(label_changes, 3);

  // An item outside a tree does not count as visible, since there is no tree for it to be visible
  // in.
  Node2D outside;
  EXPECT_FALSE(outside.is_visible_in_tree());
}

TEST(CanvasItems, VisibleGroupMembersSkipHiddenItemsAndPlainNodes) {
  SceneTree tree;
  auto* shown = tree.root().make_child<Node2D>("Shown");
  auto* panel = tree.root().make_child<Node2D>("Panel");
  auto* inside = panel->make_child<Node2D>("Inside");
  auto* plain = tree.root().make_child<Node>("Plain");
  // The vector type is spelled out because the list mixes Node2D* and Node*, from which a
  // range-for could not deduce one element type.
  for (Node* n : std::vector<Node*>{shown, inside, plain}) n->add_to_group("spotlight");
  panel->hide();
  // The inside item is dropped because its panel is hidden, and the plain node because it is no
  // canvas item, though both remain in the group.
  EXPECT_EQ(tree.visible_nodes_in_group("spotlight"), (std::vector<CanvasItem*>{shown}));
  panel->show();
  EXPECT_EQ(tree.visible_nodes_in_group("spotlight"), (std::vector<CanvasItem*>{shown, inside}));
}

// Relative z adds up along the chain, 50 + 3 = 53, while an absolute item uses its own 3 alone.
// The limit is applied to the stored value, so z_index() itself reads back Z_MAX.
TEST(CanvasItems, ZIndexIsRelativeToTheParentUnlessAbsoluteAndClamped) {
  Node2D parent;
  parent.set_z_index(50);
  auto* child = parent.make_child<Node2D>("Child");
  child->set_z_index(3);
  EXPECT_EQ(child->effective_z_index(), 53);
  child->set_z_as_relative(false);
  EXPECT_EQ(child->effective_z_index(), 3);
  child->set_z_index(100000);
  EXPECT_EQ(child->z_index(), CanvasItem::Z_MAX);
}

// With a camera, a screen position is the screen centre plus the offset from the camera times the
// zoom. The first check puts the centre at (320, 180). At zoom 1.2 and camera (0, -14), x is 320 -
// 100 * 1.2 = 200 and y is 180 + 14 * 1.2 = 196.8.
TEST(CanvasItems, ScreenTransformAppliesTheCameraOnTheWorldOnly) {
  SceneTree tree;
  auto* world = tree.root().make_child<Node2D>("World");
  auto* unit = world->make_child<Node2D>("Unit");
  unit->set_position({-100, 0});  // side 0 sits left of the centre
  auto* hud = tree.root().make_child<CanvasLayer>("Hud");
  hud->set_offset({0, 4});
  auto* badge = hud->make_child<Node2D>("Badge");
  badge->set_position({10, 10});

  expect_vec(unit->screen_transform().origin, {-100, 0});  // no camera: canvas = screen
  // An enabled camera becomes the current one just by entering a tree that has none; nothing here
  // selects it.
  auto* camera = world->make_child<Camera2D>("Camera");
  EXPECT_TRUE(camera->is_current());
  expect_vec(unit->screen_transform().origin, {220, 180});  // origin at the screen centre
  camera->set_zoom({1.2, 1.2});
  camera->set_position({0, -14});
  expect_vec(unit->screen_transform().origin, {320 - 120, 180 + 14 * 1.2});
  // The badge's position is its own (10, 10) plus the layer's offset of (0, 4). Camera position
  // and zoom play no part.
  expect_vec(badge->screen_transform().origin, {10, 14});  // the HUD layer stays put

  // Disabling the only camera leaves the tree without a current one, rather than with a disabled
  // one.
  camera->set_enabled(false);
  EXPECT_EQ(tree.current_camera(), nullptr);
}

// The 3 x 2 cells allow frames 0 to 5, so 9 becomes 5 and -1 becomes 0. The grid is set first
// because set_frame() clamps against it. Each of the three calls lands on a different frame, hence
// three signals.
TEST(CanvasItems, SpriteFramesClampToTheCellCount) {
  Sprite2D sprite;
  sprite.set_hframes(3);
  sprite.set_vframes(2);
  int changes = 0;
  sprite.frame_changed.connect([&] { ++changes; });
  sprite.set_frame(4);
  EXPECT_EQ(sprite.frame(), 4);
  sprite.set_frame(9);
  EXPECT_EQ(sprite.frame(), 5);
  sprite.set_frame(-1);
  EXPECT_EQ(sprite.frame(), 0);
  EXPECT_EQ(changes, 3);
}

// Counts its fixed steps and the step length it is given.
class Stepper : public Node {
 public:
  int count = 0;
  double last = 0;
  // Without this switch physics_process() would not be called and count would stay 0.
  Stepper() { set_physics_process(true); }

 protected:
  void physics_process(double delta) override {
    ++count;
    last = delta;
  }
};

// The remainder matters for the counts: after the third frame about 0.0033 s is left over. At time
// scale 2 a frame of 1/60 s then adds two steps, while the step length handed to the nodes stays
// 1/60.
TEST(FrameLoop, PhysicsRunsFixedStepsAndCarriesTheRemainder) {
  SceneTree tree;
  int steps = 0;
  tree.physics_frame.connect([&] { ++steps; });
  auto* stepper = tree.root().make_child<Stepper>();
  tree.advance_frame(1.0 / 30.0);  // two steps of 1/60
  EXPECT_EQ(steps, 2);
  tree.advance_frame(0.01);  // not yet a step
  EXPECT_EQ(steps, 2);
  tree.advance_frame(0.01);  // 0.02 accumulated: one step, the rest carries
  EXPECT_EQ(steps, 3);
  tree.set_time_scale(2.0);
  tree.advance_frame(1.0 / 60.0);
  EXPECT_EQ(steps, 5);
  tree.set_paused(true);
  // A paused tree takes no steps and does not save the second up either; the total is still 5.
  tree.advance_frame(1.0);
  EXPECT_EQ(steps, 5);
  EXPECT_EQ(stepper->count, 5);
  EXPECT_DOUBLE_EQ(stepper->last, 1.0 / 60.0);
  // A long stall runs at most the cap of steps and drops the rest.
  tree.set_paused(false);
  tree.set_time_scale(1.0);
  // Two seconds would be 120 steps of 1/60, so it is the cap that decides the count here.
  tree.advance_frame(2.0);
  EXPECT_EQ(stepper->count, 5 + tree.max_physics_steps());
}

TEST(FrameLoop, TheMillisecondClockIsSimulatedOrInjected) {
  SceneTree tree;
  // Only the difference is compared, so the test does not depend on where the clock starts.
  const uint64_t start = tree.ticks_msec();
  tree.set_time_scale(3.0);
  tree.run_for(0.25, 5);
  EXPECT_EQ(tree.ticks_msec() - start, 250u);  // real time, not scaled
  // The injected source counts microseconds: 42,000,000 of them read as 42,000 ms.
  tree.set_ticks_source([] { return uint64_t{42'000'000}; });
  EXPECT_EQ(tree.ticks_msec(), 42'000u);
}

TEST(FrameLoop, FrameDrawnComesAfterDeferredWorkAndFrees) {
  SceneTree tree;
  std::vector<std::string> order;
  auto* n = tree.root().make_child<Node>("N");
  n->tree_exited.connect([&] { order.push_back("freed"); });
  tree.call_deferred([&] { order.push_back("deferred"); });
  n->queue_free();
  tree.drawing.connect([&] { order.push_back("draw"); });
  // The coroutine runs to its first wait when it is called, so it is already waiting for
  // frame_drawn before the frame begins.
  auto task = [](SceneTree* t, std::vector<std::string>* o) -> Task<> {
    co_await t->frame_drawn.next();
    o->push_back("after draw");
  }(&tree, &order);
  tree.advance_frame(1.0 / 60.0);
  EXPECT_EQ(order, (std::vector<std::string>{"deferred", "freed", "draw", "after draw"}));
}

// Starts a tween, a wait and an animation from its own process on frame 3.
class Starter : public Node2D {
 public:
  std::vector<std::string>* log = nullptr;
  AnimationPlayer* player = nullptr;
  Timer* timer = nullptr;
  Starter() { set_process(true); }

 protected:
  void process(double) override {
    // Frame 3 is the only one that does anything, so the four pieces of work start once and
    // together. The log, player and timer pointers have to be set before then.
    if (tree()->frame() != 3) return;
    auto tween = create_tween();
    tween->tween_interval(0.2);
    // The log and tree pointers are copied into the callback, so it does not reach through the
    // starter when it runs two frames later.
    tween->finished.connect([l = log, t = tree()] { l->push_back("tween " + std::to_string(t->frame())); });
    // The task object is dropped after detach(), and the coroutine carries on alone until its wait
    // is over.
    [](std::vector<std::string>* l, SceneTree* t) -> Task<> {
      co_await wait_seconds(0.2);
      l->push_back("wait " + std::to_string(t->frame()));
    }(log, tree())
                                                         .detach();
    player->play("two_frames");
    timer->start(0.2);
  }
};

// Each piece lasts 0.2 s, two frames of 0.1 s. Started during frame 3, it has to end in frame 5;
// counting the rest of frame 3 as elapsed time would end it in frame 4. The list also fixes the
// order within that frame: waits, then animations, timers and tweens.
TEST(FrameLoop, WorkStartedDuringAFrameEndsItsFullLengthLater) {
  std::vector<std::string> log;
  SceneTree tree;
  auto* starter = tree.root().make_child<Starter>();
  starter->log = &log;
  // The player comes after the starter in the pass, so it would see frame 3 too.
  starter->player = tree.root().make_child<AnimationPlayer>("Anim");
  auto anim = std::make_shared<Animation>();
  // The animation has no tracks; its length alone decides when it finishes.
  anim->length = 0.2;
  starter->player->add_animation("two_frames", anim);
  starter->timer = tree.root().make_child<Timer>("Hold");
  starter->timer->set_one_shot(true);
  starter->timer->timeout.connect([&] { log.push_back("timer " + std::to_string(tree.frame())); });
  starter->player->animation_finished.connect(
      [&](const std::string&) { log.push_back("animation " + std::to_string(tree.frame())); });
  tree.run_for(0.6, 6);
  EXPECT_EQ(log, (std::vector<std::string>{"wait 5", "animation 5", "timer 5", "tween 5"}));
}

}  // namespace
}  // namespace kelvari
