#pragma once
// The scene tree and its frame loop. One frame, driven by `advance_frame`:
//
//   1. the scheduler's clocks move on; its due timers fire and the tasks
//      waiting for a frame resume; then the timers owned by the tree;
//   2. fixed physics steps (game time, at most `max_physics_steps` a frame;
//      the remainder carries over);
//   3. the process pass over the nodes in tree order, then the live tweens
//      (a tween created during this frame starts with the next one);
//   4. every deferred call, in FIFO order (those they defer run too);
//   5. nodes queued for deletion are removed and destroyed, in request order;
//   6. `layout_pass` (queued interface layouts settle), `drawing` (the
//      renderer draws) and then `frame_drawn`.
//
// Work done during a frame happens at that frame's time, so a wait, tween or
// animation started during frame N with a length of k frames ends in frame N + k.
//
// The tree runs without a window: tests build a tree, step frames with a
// fixed delta and assert on node state. Time scale and pause are the
// scheduler's, so tasks and nodes agree on them. The tree drives its
// scheduler's frames; nothing else should advance that scheduler.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/core/math2d.h"
#include "engine/core/scheduler.h"
#include "engine/core/signal.h"
#include "engine/core/task.h"
#include "engine/scene/node.h"

namespace kelvari {

class Camera2D;
class CanvasItem;
class Tween;

// A timer owned by the tree, not by a node: `tree.create_timer(0.5)`.
// It stays alive until it fires (or, when repeating, until stopped).
class SceneTimer {
 public:
  Signal<> timeout;
  double time_left() const { return _remaining; }
  bool repeating() const { return _repeat; }
  bool active() const { return _active; }
  void stop() { _active = false; }

 private:
  friend class SceneTree;
  double _wait = 0.0;
  double _remaining = 0.0;
  TimerOptions _options;
  bool _repeat = false;
  bool _active = true;
};

class SceneTree {
 public:
  explicit SceneTree(Scheduler& scheduler = Scheduler::main());
  ~SceneTree();
  SceneTree(const SceneTree&) = delete;
  SceneTree& operator=(const SceneTree&) = delete;

  // The tree constructed last that is still alive (nodes outside any tree use
  // it for `queue_free`).
  static SceneTree* current();

  Node& root() { return *_root; }
  Scheduler& scheduler() { return _scheduler; }

  // ---- Frames ----
  void advance_frame(double real_delta);
  // Test helper: `frames` equal frames spanning `seconds`.
  void run_for(double seconds, int frames);
  // Frames begun so far: during a frame's work, that frame's number (from 1).
  uint64_t frame() const { return _frame; }
  // The last frame's process delta (game time, zero while paused for pausable work).
  double process_delta(Clock clock = Clock::GAME) const { return clock == Clock::GAME ? _game_delta : _real_delta; }
  int physics_ticks_per_second() const { return _physics_hz; }
  void set_physics_ticks_per_second(int hz) { _physics_hz = hz < 1 ? 1 : hz; }
  int max_physics_steps() const { return _max_physics_steps; }
  void set_max_physics_steps(int n) { _max_physics_steps = n < 1 ? 1 : n; }

  // ---- Time and pause (shared with the scheduler) ----
  double time_scale() const { return _scheduler.time_scale(); }
  void set_time_scale(double scale) { _scheduler.set_time_scale(scale); }
  bool paused() const { return _scheduler.paused(); }
  void set_paused(bool paused) { _scheduler.set_paused(paused); }
  double time(Clock clock) const { return _scheduler.time(clock); }
  // Monotonic clock: simulated real time since the tree started, unless a
  // source is injected (microseconds).
  uint64_t ticks_usec() const;
  uint64_t ticks_msec() const { return ticks_usec() / 1000; }
  void set_ticks_source(std::function<uint64_t()> usec_source) { _ticks_source = std::move(usec_source); }

  // ---- Viewport ----
  Vec2 viewport_size() const { return _viewport_size; }
  void set_viewport_size(Vec2 size) { _viewport_size = size; }
  Camera2D* current_camera() const;

  // ---- Groups ----
  // Members inside the tree, in tree order.
  std::vector<Node*> nodes_in_group(std::string_view group);
  Node* first_node_in_group(std::string_view group);
  // Members that are canvas items visible on screen, in tree order.
  std::vector<CanvasItem*> visible_nodes_in_group(std::string_view group);
  bool has_group(std::string_view group) const;

  // ---- Deferred work, timers, tweens ----
  void call_deferred(std::function<void()> fn) { _scheduler.call_deferred(std::move(fn)); }
  std::shared_ptr<SceneTimer> create_timer(double seconds, TimerOptions options = {}, bool repeat = false);
  // A tween bound to no node: it pauses with the tree unless told otherwise.
  std::shared_ptr<Tween> create_tween();
  size_t live_tween_count() const { return _tweens.size(); }
  size_t pending_deletions() const { return _delete_queue.size(); }

  // ---- Signals ----
  Signal<Node*> node_added;    // any node entered the tree
  Signal<Node*> node_removed;  // any node is leaving the tree
  Signal<> physics_frame;      // before each physics step's node pass
  Signal<> process_frame;      // before the process pass
  Signal<> layout_pass;        // queued layouts settle, before drawing
  Signal<> drawing;            // the renderer draws here
  Signal<> frame_drawn;        // after the frame is drawn

  // ---- Used by nodes ----
  void queue_delete(Node* node);
  void add_tween(std::shared_ptr<Tween> tween);
  void register_camera(Camera2D* camera);
  void unregister_camera(Camera2D* camera);
  void node_entered(Node* node);
  void node_exiting(Node* node);
  void group_added(Node* node, const std::string& group);
  void group_removed(Node* node, const std::string& group);
  void order_changed() {
    ++_order_version;
    _pass_valid = false;
  }
  void processing_changed() { _pass_valid = false; }
  // A visibility, z index or layer changed: what is drawn over what may differ.
  void canvas_changed() { ++_canvas_version; }
  // Change counters for caches of the tree's order (children, groups) and of
  // its drawing order (visibility, z, layers).
  uint64_t order_version() const { return _order_version; }
  uint64_t canvas_version() const { return _canvas_version; }

 private:
  struct PassEntry {
    Node* node;  // cleared when the node leaves the tree
  };
  void build_pass(Node* node, bool parent_can, std::vector<PassEntry>& out);
  void refresh_pass();
  void run_pass(bool physics, double delta);
  void step_timers(double real_delta);
  void step_tweens(double real_delta);
  void flush_deletions();

  Scheduler& _scheduler;
  std::unique_ptr<Node> _root;
  std::unordered_map<std::string, std::vector<Node*>> _groups;
  std::unordered_map<std::string, uint64_t> _group_sorted_at;
  uint64_t _order_version = 1;
  uint64_t _canvas_version = 1;
  std::vector<std::shared_ptr<SceneTimer>> _timers;
  std::vector<std::shared_ptr<Tween>> _tweens;
  std::vector<NodeRef<Node>> _delete_queue;
  std::vector<Camera2D*> _cameras;
  std::vector<PassEntry> _pass;
  // The list of nodes that process is kept between frames until the tree,
  // a process mode or flag, or the pause state changes.
  bool _pass_valid = false;
  bool _pass_paused = false;
  std::function<uint64_t()> _ticks_source;
  Vec2 _viewport_size{640, 360};
  uint64_t _frame = 0;
  double _physics_accumulator = 0.0;
  double _game_delta = 0.0;
  double _real_delta = 0.0;
  int _physics_hz = 60;
  int _max_physics_steps = 8;
};

// ---- Awaitables ----

// Waits `count` frames of the tree's scheduler.
Task<> wait_frames(SceneTree& tree, int count);
// Resumes when `node` leaves the tree (at once when it is null or outside one).
Task<> wait_exit(NodeRef<Node> node);

}  // namespace kelvari
