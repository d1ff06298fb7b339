// Per-frame cost of the scene runtime: a 5,000-node tree stepped each frame,
// 1,000 live tweens, and both together. One iteration is one frame.

#include <benchmark/benchmark.h>

#include <memory>

#include "engine/core/scheduler.h"
#include "engine/scene/canvas_item.h"
#include "engine/scene/packed_scene.h"
#include "engine/scene/scene_tree.h"
#include "engine/scene/tween.h"

namespace kelvari {
namespace {

// A fixed step: the scene's time moves on by a sixtieth of a second per iteration, however long
// the frame took to compute.
constexpr double FRAME = 1.0 / 60.0;

// A node with a little per-frame work, like a creature visual's bob.
class Bobber : public Node2D {
 public:
  Bobber() { set_process(true); }

 protected:
  // The height climbs with the phase and drops to 0 once the phase passes 1.0, which takes about
  // 60 frames at FRAME. The position is therefore set on every frame, and the overshoot is
  // discarded rather than carried over.
  void process(double delta) override {
    _phase += delta;
    set_position({position().x, _phase > 1.0 ? 0.0 : _phase});
    if (_phase > 1.0) _phase = 0.0;
  }

 private:
  double _phase = 0.0;
};

// 50 screens of 4 panels of 25 items: 5,000 nodes, one in five processing
// (every one with `all_process`).
void build_tree(Node& root, bool all_process = false) {
  for (int s = 0; s < 50; ++s) {
    auto* screen = root.make_child<Node2D>("Screen");
    for (int p = 0; p < 4; ++p) {
      auto* panel = screen->make_child<Node2D>("Panel");
      // 24 items and the panel holding them make the 25, so 50 * 4 * 25 = 5,000, with the 50
      // screens on top. Indices 0, 5, 10, 15 and 20 process, five per panel or 1,000 in all; with
      // `all_process` it is all 4,800 items, while screens and panels stay plain nodes.
      for (int i = 0; i < 24; ++i) {
        if (all_process || i % 5 == 0)
          panel->make_child<Bobber>();
        else
          panel->make_child<Sprite2D>("Item");
      }
    }
  }
}

void add_tweens(SceneTree& tree, int count) {
  auto* holder = tree.root().make_child<Node>("Tweened");
  for (int i = 0; i < count; ++i) {
    auto* n = holder->make_child<Node2D>("T");
    auto tween = n->create_tween();
    tween->set_loops(0);
    // The first move lasts from 1.0 s (i % 7 == 0) to 1.6 s (i % 7 == 6), so the tweens don't all
    // reach their next step on the same frame.
    tween->tween_property(n, "position", Vec2{100, 50}, 1.0 + i % 7 * 0.1).set_trans(Trans::BACK).set_ease(Ease::OUT);
    tween->parallel().tween_property(n, "modulate", Color{1, 1, 1, 0}, 0.5);
    tween->tween_property(n, "position", Vec2{0, 0}, 0.5);
  }
}

// Counts the node itself as well as everything below it, so a leaf gives 1 and the tree's root is
// part of the reported figure.
size_t count_nodes(const Node& n) {
  size_t total = 1;
  for (size_t i = 0; i < n.child_count(); ++i) total += count_nodes(*n.child(static_cast<int>(i)));
  return total;
}

void BM_SceneFrame_5000Nodes(benchmark::State& state) {
  Scheduler scheduler;
  SceneTree tree(scheduler);
  build_tree(tree.root());
  for (auto _ : state) tree.advance_frame(FRAME);
  // Counted after the loop, so the recursive walk stays out of the frame time.
  state.counters["nodes"] = static_cast<double>(count_nodes(tree.root()));
}
BENCHMARK(BM_SceneFrame_5000Nodes)->Unit(benchmark::kMicrosecond);

void BM_SceneFrame_5000ProcessingNodes(benchmark::State& state) {
  Scheduler scheduler;
  SceneTree tree(scheduler);
  build_tree(tree.root(), true);
  for (auto _ : state) tree.advance_frame(FRAME);
}
BENCHMARK(BM_SceneFrame_5000ProcessingNodes)->Unit(benchmark::kMicrosecond);

// A node enters and one is freed every frame (pooled effects), so the list
// of processing nodes is rebuilt each frame.
void BM_SceneFrame_5000NodesChurning(benchmark::State& state) {
  Scheduler scheduler;
  SceneTree tree(scheduler);
  build_tree(tree.root());
  Node* pool = tree.root().make_child<Node>("Pool");
  for (auto _ : state) {
    pool->make_child<Sprite2D>("Fx");
    // The ninth frame is the first to find more than eight children. From then on each frame adds
    // one node and releases the oldest, so the pool stays small however many iterations run. Both
    // happen before the frame advances, so that its cost includes them.
    if (pool->child_count() > 8) pool->child(0)->queue_free();
    tree.advance_frame(FRAME);
  }
}
BENCHMARK(BM_SceneFrame_5000NodesChurning)->Unit(benchmark::kMicrosecond);

void BM_SceneFrame_1000Tweens(benchmark::State& state) {
  Scheduler scheduler;
  SceneTree tree(scheduler);
  add_tweens(tree, 1000);
  for (auto _ : state) tree.advance_frame(FRAME);
  // Read after the last frame: a figure below 1,000 would mean that tweens had ended during the
  // run and later frames had less to do.
  state.counters["live_tweens"] = static_cast<double>(tree.live_tween_count());
}
BENCHMARK(BM_SceneFrame_1000Tweens)->Unit(benchmark::kMicrosecond);

void BM_SceneFrame_5000NodesAnd1000Tweens(benchmark::State& state) {
  Scheduler scheduler;
  SceneTree tree(scheduler);
  build_tree(tree.root());
  add_tweens(tree, 1000);
  for (auto _ : state) tree.advance_frame(FRAME);
  // Here the count also takes in the tweens' holder and its 1,000 targets, so it is 1,001 higher
  // than in the benchmark without tweens.
  state.counters["nodes"] = static_cast<double>(count_nodes(tree.root()));
  state.counters["live_tweens"] = static_cast<double>(tree.live_tween_count());
}
BENCHMARK(BM_SceneFrame_5000NodesAnd1000Tweens)->Unit(benchmark::kMicrosecond);

void BM_SceneInstantiate_SlotScene(benchmark::State& state) {
  SceneLibrary library(".");
  // The scene text is parsed once, outside the loop, so an iteration pays only for making the four
  // nodes (the slot, two sprites and the animation player) with their properties, group and
  // animation.
  auto scene = library.load_from_text("slot.json", R"({"version": 1, "root": {"type": "Node2D", "name": "Slot",
    "groups": ["item_slot"], "children": [
      {"type": "Sprite2D", "name": "Icon", "properties": {"texture": "art/slot.png", "hframes": 3}},
      {"type": "Sprite2D", "name": "Frame", "properties": {"modulate": "#ffffff80"}},
      {"type": "AnimationPlayer", "name": "Anim", "animations": {"show": {"length": 0.3, "tracks": [
        {"path": "Icon:modulate", "keys": [{"time": 0, "value": "#ffffff00"}, {"time": 0.3, "value": "#ffffff"}]}]}}}
    ]}})");
  for (auto _ : state) benchmark::DoNotOptimize(scene->instantiate());
}
BENCHMARK(BM_SceneInstantiate_SlotScene)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kelvari
