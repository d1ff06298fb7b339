#include "engine/scene/scene_tree.h"

#include <algorithm>

#include "engine/core/log.h"
#include "engine/scene/canvas_item.h"
#include "engine/scene/tween.h"

namespace kelvari {

namespace {
// Live trees, newest last.
std::vector<SceneTree*>& live_trees() {
  static std::vector<SceneTree*> trees;
  return trees;
}

// Tree order of two nodes of one tree: ancestors first, then by child index
// below their deepest common ancestor.
bool tree_order_less(const Node* a, const Node* b) {
  if (a == b) return false;
  std::vector<const Node*> pa, pb;
  for (const Node* n = a; n; n = n->parent()) pa.push_back(n);
  for (const Node* n = b; n; n = n->parent()) pb.push_back(n);
  auto ia = pa.rbegin(), ib = pb.rbegin();
  while (ia != pa.rend() && ib != pb.rend() && *ia == *ib) {
    ++ia;
    ++ib;
  }
  if (ia == pa.rend()) return true;   // a is an ancestor of b
  if (ib == pb.rend()) return false;  // b is an ancestor of a
  return (*ia)->index() < (*ib)->index();
}
}  // namespace

SceneTree::SceneTree(Scheduler& scheduler) : _scheduler(scheduler), _root(std::make_unique<Node>("root")) {
  live_trees().push_back(this);
  _root->enter_tree(this);
  _root->make_ready();
}

SceneTree::~SceneTree() {
  // Leave the tree in order (exit notifications run), then destroy.
  _root->exit_tree();
  _root.reset();
  for (auto& t : _tweens) t->kill();
  _tweens.clear();
  _timers.clear();
  std::erase(live_trees(), this);
}

SceneTree* SceneTree::current() { return live_trees().empty() ? nullptr : live_trees().back(); }

uint64_t SceneTree::ticks_usec() const {
  if (_ticks_source) return _ticks_source();
  const double t = _scheduler.time(Clock::REAL);
  return static_cast<uint64_t>(t * 1e6 + 0.5);
}

Camera2D* SceneTree::current_camera() const {
  for (auto it = _cameras.rbegin(); it != _cameras.rend(); ++it)
    if ((*it)->enabled()) return *it;
  return nullptr;
}

// ---- Frames ----

void SceneTree::advance_frame(double real_delta) {
  if (real_delta < 0) real_delta = 0;
  ++_frame;
  _real_delta = real_delta;
  // Nodes that process while paused still see scaled time.
  _game_delta = real_delta * _scheduler.time_scale();

  // The clocks move first, so that work done during this frame happens at
  // this frame's time: a wait or tween started now ends its full length later.
  _scheduler.begin_frame(real_delta);
  step_timers(real_delta);

  if (!paused()) {
    _physics_accumulator += _game_delta;
    const double step = 1.0 / _physics_hz;
    int steps = 0;
    while (_physics_accumulator + 1e-9 >= step && steps < _max_physics_steps) {
      _physics_accumulator -= step;
      ++steps;
      physics_frame.emit();
      run_pass(true, step);
    }
    // A frame far too long drops the backlog rather than spiralling.
    if (steps == _max_physics_steps && _physics_accumulator >= step) _physics_accumulator = 0.0;
  }

  process_frame.emit();
  run_pass(false, _game_delta);
  step_tweens(real_delta);

  _scheduler.run_deferred();
  flush_deletions();

  layout_pass.emit();
  drawing.emit();
  frame_drawn.emit();
}

void SceneTree::run_for(double seconds, int frames) {
  if (frames <= 0) return;
  const double dt = seconds / frames;
  for (int i = 0; i < frames; ++i) advance_frame(dt);
}

void SceneTree::build_pass(Node* node, bool parent_can, std::vector<PassEntry>& out) {
  bool can = parent_can;
  switch (node->_process_mode) {
    case ProcessMode::INHERIT:
      break;
    case ProcessMode::PAUSABLE:
      can = !paused();
      break;
    case ProcessMode::WHEN_PAUSED:
      can = paused();
      break;
    case ProcessMode::ALWAYS:
      can = true;
      break;
    case ProcessMode::DISABLED:
      can = false;
      break;
  }
  if (can && (node->_process_enabled || node->_physics_enabled || node->has_internal_process())) {
    node->_pass_slot = static_cast<int32_t>(out.size());
    out.push_back({node});
  }
  for (const auto& c : node->_children) build_pass(c.get(), can, out);
}

void SceneTree::refresh_pass() {
  if (_pass_valid && _pass_paused == paused()) return;
  for (const PassEntry& e : _pass)
    if (e.node) e.node->_pass_slot = -1;
  _pass.clear();
  build_pass(_root.get(), !paused(), _pass);
  _pass_valid = true;
  _pass_paused = paused();
}

void SceneTree::run_pass(bool physics, double delta) {
  refresh_pass();
  for (size_t i = 0; i < _pass.size(); ++i) {
    Node* n = _pass[i].node;
    // Cleared when the node left the tree during this pass.
    if (!n) continue;
    if (physics) {
      if (n->_physics_enabled) n->physics_process(delta);
    } else {
      if (n->has_internal_process()) n->internal_process(delta);
      if (_pass[i].node && n->_process_enabled) n->process(delta);
    }
  }
}

void SceneTree::step_timers(double real_delta) {
  if (_timers.empty()) return;
  // Timers created while firing start counting next frame.
  const size_t count = _timers.size();
  for (size_t i = 0; i < count; ++i) {
    std::shared_ptr<SceneTimer> t = _timers[i];
    if (!t->_active) continue;
    if (paused() && !t->_options.process_always) continue;
    t->_remaining -= t->_options.clock == Clock::REAL ? real_delta : real_delta * time_scale();
    if (t->_remaining > 1e-9) continue;
    if (t->_repeat && t->_wait > 0) {
      // Carry the overshoot, firing once per frame at most.
      t->_remaining += t->_wait;
      if (t->_remaining <= 1e-9) t->_remaining = t->_wait;
    } else {
      t->_active = false;
      t->_remaining = 0.0;
    }
    t->timeout.emit();
  }
  std::erase_if(_timers, [](const std::shared_ptr<SceneTimer>& t) { return !t->_active; });
}

void SceneTree::step_tweens(double real_delta) {
  if (_tweens.empty()) return;
  const size_t count = _tweens.size();
  // The vector keeps every tween alive until the sweep below, even if it grows meanwhile.
  for (size_t i = 0; i < count; ++i) {
    Tween* t = _tweens[i].get();
    // One created during this frame starts with the next.
    if (t && t->_created_frame != _frame) t->tree_step(*this, _game_delta, real_delta);
  }
  std::erase_if(_tweens, [](const std::shared_ptr<Tween>& t) { return !t || !t->is_valid(); });
}

void SceneTree::flush_deletions() {
  // Freeing may queue more (exit handlers); those go in the same pass, in order.
  for (size_t i = 0; i < _delete_queue.size(); ++i) {
    Node* n = _delete_queue[i].get();
    if (!n) continue;
    if (n == _root.get()) {
      log_warning("SceneTree", "the root node cannot be freed");
      n->_queued_free = false;
      continue;
    }
    if (Node* parent = n->parent()) {
      std::unique_ptr<Node> owned = parent->remove_child(n);
      owned.reset();
    } else {
      // A node with no parent is owned by whoever holds it; it is only unqueued.
      n->_queued_free = false;
      log_warning("SceneTree", "cannot free '" + n->name() + "': it has no parent");
    }
  }
  _delete_queue.clear();
}

// ---- Groups ----

std::vector<Node*> SceneTree::nodes_in_group(std::string_view group) {
  auto it = _groups.find(std::string(group));
  if (it == _groups.end()) return {};
  uint64_t& sorted_at = _group_sorted_at[it->first];
  if (sorted_at != _order_version) {
    std::stable_sort(it->second.begin(), it->second.end(), tree_order_less);
    sorted_at = _order_version;
  }
  return it->second;
}

Node* SceneTree::first_node_in_group(std::string_view group) {
  auto members = nodes_in_group(group);
  return members.empty() ? nullptr : members.front();
}

std::vector<CanvasItem*> SceneTree::visible_nodes_in_group(std::string_view group) {
  std::vector<CanvasItem*> out;
  for (Node* n : nodes_in_group(group))
    if (auto* item = dynamic_cast<CanvasItem*>(n); item && item->is_visible_in_tree()) out.push_back(item);
  return out;
}

bool SceneTree::has_group(std::string_view group) const {
  auto it = _groups.find(std::string(group));
  return it != _groups.end() && !it->second.empty();
}

void SceneTree::group_added(Node* node, const std::string& group) {
  auto& members = _groups[group];
  if (std::find(members.begin(), members.end(), node) == members.end()) members.push_back(node);
  ++_order_version;
}

void SceneTree::group_removed(Node* node, const std::string& group) {
  auto it = _groups.find(group);
  if (it == _groups.end()) return;
  std::erase(it->second, node);
}

// ---- Nodes entering and leaving ----

void SceneTree::node_entered(Node*) { order_changed(); }

void SceneTree::node_exiting(Node* node) {
  order_changed();
  if (node->_pass_slot >= 0 && static_cast<size_t>(node->_pass_slot) < _pass.size() &&
      _pass[static_cast<size_t>(node->_pass_slot)].node == node)
    _pass[static_cast<size_t>(node->_pass_slot)].node = nullptr;
  node->_pass_slot = -1;
}

void SceneTree::queue_delete(Node* node) { _delete_queue.emplace_back(node); }

void SceneTree::add_tween(std::shared_ptr<Tween> tween) {
  tween->_created_frame = _frame;
  _tweens.push_back(std::move(tween));
}

void SceneTree::register_camera(Camera2D* camera) {
  unregister_camera(camera);
  _cameras.push_back(camera);
}

void SceneTree::unregister_camera(Camera2D* camera) { std::erase(_cameras, camera); }

std::shared_ptr<SceneTimer> SceneTree::create_timer(double seconds, TimerOptions options, bool repeat) {
  auto t = std::make_shared<SceneTimer>();
  t->_wait = seconds;
  t->_remaining = seconds;
  t->_options = options;
  t->_repeat = repeat;
  _timers.push_back(t);
  return t;
}

std::shared_ptr<Tween> SceneTree::create_tween() {
  auto t = std::make_shared<Tween>();
  add_tween(t);
  return t;
}

// ---- Awaitables ----

Task<> wait_frames(SceneTree& tree, int count) {
  for (int i = 0; i < count; ++i) co_await next_frame(&tree.scheduler());
}

Task<> wait_exit(NodeRef<Node> node) {
  Node* n = node.get();
  if (!n || !n->is_inside_tree()) co_return;
  co_await n->tree_exited.next();
}

}  // namespace kelvari
