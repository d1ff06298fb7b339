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

SceneTree::SceneTree(Scheduler& scheduler) : scheduler_(scheduler), root_(std::make_unique<Node>("root")) {
  live_trees().push_back(this);
  root_->enter_tree(this);
  root_->make_ready();
}

SceneTree::~SceneTree() {
  // Leave the tree in order (exit notifications run), then destroy.
  root_->exit_tree();
  root_.reset();
  for (auto& t : tweens_) t->kill();
  tweens_.clear();
  timers_.clear();
  std::erase(live_trees(), this);
}

SceneTree* SceneTree::current() { return live_trees().empty() ? nullptr : live_trees().back(); }

uint64_t SceneTree::ticks_usec() const {
  if (ticks_source_) return ticks_source_();
  const double t = scheduler_.time(Clock::Real);
  return static_cast<uint64_t>(t * 1e6 + 0.5);
}

Camera2D* SceneTree::current_camera() const {
  for (auto it = cameras_.rbegin(); it != cameras_.rend(); ++it)
    if ((*it)->enabled()) return *it;
  return nullptr;
}

// ---- Frames ----

void SceneTree::advance_frame(double real_delta) {
  if (real_delta < 0) real_delta = 0;
  ++frame_;
  real_delta_ = real_delta;
  // Nodes that process while paused still see scaled time.
  game_delta_ = real_delta * scheduler_.time_scale();

  // The clocks move first, so that work done during this frame happens at
  // this frame's time: a wait or tween started now ends its full length later.
  scheduler_.begin_frame(real_delta);
  step_timers(real_delta);

  if (!paused()) {
    physics_accumulator_ += game_delta_;
    const double step = 1.0 / physics_hz_;
    int steps = 0;
    while (physics_accumulator_ + 1e-9 >= step && steps < max_physics_steps_) {
      physics_accumulator_ -= step;
      ++steps;
      physics_frame.emit();
      run_pass(true, step);
    }
    // A frame far too long drops the backlog rather than spiralling.
    if (steps == max_physics_steps_ && physics_accumulator_ >= step) physics_accumulator_ = 0.0;
  }

  process_frame.emit();
  run_pass(false, game_delta_);
  step_tweens(real_delta);

  scheduler_.run_deferred();
  flush_deletions();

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
  switch (node->process_mode_) {
    case ProcessMode::Inherit:
      break;
    case ProcessMode::Pausable:
      can = !paused();
      break;
    case ProcessMode::WhenPaused:
      can = paused();
      break;
    case ProcessMode::Always:
      can = true;
      break;
    case ProcessMode::Disabled:
      can = false;
      break;
  }
  if (can && (node->process_enabled_ || node->physics_enabled_ || node->has_internal_process())) {
    node->pass_slot_ = static_cast<int32_t>(out.size());
    out.push_back({node});
  }
  for (const auto& c : node->children_) build_pass(c.get(), can, out);
}

void SceneTree::refresh_pass() {
  if (pass_valid_ && pass_paused_ == paused()) return;
  for (const PassEntry& e : pass_)
    if (e.node) e.node->pass_slot_ = -1;
  pass_.clear();
  build_pass(root_.get(), !paused(), pass_);
  pass_valid_ = true;
  pass_paused_ = paused();
}

void SceneTree::run_pass(bool physics, double delta) {
  refresh_pass();
  for (size_t i = 0; i < pass_.size(); ++i) {
    Node* n = pass_[i].node;
    // Cleared when the node left the tree during this pass.
    if (!n) continue;
    if (physics) {
      if (n->physics_enabled_) n->physics_process(delta);
    } else {
      if (n->has_internal_process()) n->internal_process(delta);
      if (pass_[i].node && n->process_enabled_) n->process(delta);
    }
  }
}

void SceneTree::step_timers(double real_delta) {
  if (timers_.empty()) return;
  // Timers created while firing start counting next frame.
  const size_t count = timers_.size();
  for (size_t i = 0; i < count; ++i) {
    std::shared_ptr<SceneTimer> t = timers_[i];
    if (!t->active_) continue;
    if (paused() && !t->options_.process_always) continue;
    t->remaining_ -= t->options_.clock == Clock::Real ? real_delta : real_delta * time_scale();
    if (t->remaining_ > 1e-9) continue;
    if (t->repeat_ && t->wait_ > 0) {
      // Carry the overshoot, firing once per frame at most.
      t->remaining_ += t->wait_;
      if (t->remaining_ <= 1e-9) t->remaining_ = t->wait_;
    } else {
      t->active_ = false;
      t->remaining_ = 0.0;
    }
    t->timeout.emit();
  }
  std::erase_if(timers_, [](const std::shared_ptr<SceneTimer>& t) { return !t->active_; });
}

void SceneTree::step_tweens(double real_delta) {
  if (tweens_.empty()) return;
  const size_t count = tweens_.size();
  // The vector keeps every tween alive until the sweep below, even if it grows meanwhile.
  for (size_t i = 0; i < count; ++i) {
    Tween* t = tweens_[i].get();
    // One created during this frame starts with the next.
    if (t && t->created_frame_ != frame_) t->tree_step(*this, game_delta_, real_delta);
  }
  std::erase_if(tweens_, [](const std::shared_ptr<Tween>& t) { return !t || !t->is_valid(); });
}

void SceneTree::flush_deletions() {
  // Freeing may queue more (exit handlers); those go in the same pass, in order.
  for (size_t i = 0; i < delete_queue_.size(); ++i) {
    Node* n = delete_queue_[i].get();
    if (!n) continue;
    if (n == root_.get()) {
      log_warning("SceneTree", "the root node cannot be freed");
      n->queued_free_ = false;
      continue;
    }
    if (Node* parent = n->parent()) {
      std::unique_ptr<Node> owned = parent->remove_child(n);
      owned.reset();
    } else {
      // A node with no parent is owned by whoever holds it; it is only unqueued.
      n->queued_free_ = false;
      log_warning("SceneTree", "cannot free '" + n->name() + "': it has no parent");
    }
  }
  delete_queue_.clear();
}

// ---- Groups ----

std::vector<Node*> SceneTree::nodes_in_group(std::string_view group) {
  auto it = groups_.find(std::string(group));
  if (it == groups_.end()) return {};
  uint64_t& sorted_at = group_sorted_at_[it->first];
  if (sorted_at != order_version_) {
    std::stable_sort(it->second.begin(), it->second.end(), tree_order_less);
    sorted_at = order_version_;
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
  auto it = groups_.find(std::string(group));
  return it != groups_.end() && !it->second.empty();
}

void SceneTree::group_added(Node* node, const std::string& group) {
  auto& members = groups_[group];
  if (std::find(members.begin(), members.end(), node) == members.end()) members.push_back(node);
  ++order_version_;
}

void SceneTree::group_removed(Node* node, const std::string& group) {
  auto it = groups_.find(group);
  if (it == groups_.end()) return;
  std::erase(it->second, node);
}

// ---- Nodes entering and leaving ----

void SceneTree::node_entered(Node*) { order_changed(); }

void SceneTree::node_exiting(Node* node) {
  order_changed();
  if (node->pass_slot_ >= 0 && static_cast<size_t>(node->pass_slot_) < pass_.size() &&
      pass_[static_cast<size_t>(node->pass_slot_)].node == node)
    pass_[static_cast<size_t>(node->pass_slot_)].node = nullptr;
  node->pass_slot_ = -1;
}

void SceneTree::queue_delete(Node* node) { delete_queue_.emplace_back(node); }

void SceneTree::add_tween(std::shared_ptr<Tween> tween) {
  tween->created_frame_ = frame_;
  tweens_.push_back(std::move(tween));
}

void SceneTree::register_camera(Camera2D* camera) {
  unregister_camera(camera);
  cameras_.push_back(camera);
}

void SceneTree::unregister_camera(Camera2D* camera) { std::erase(cameras_, camera); }

std::shared_ptr<SceneTimer> SceneTree::create_timer(double seconds, TimerOptions options, bool repeat) {
  auto t = std::make_shared<SceneTimer>();
  t->wait_ = seconds;
  t->remaining_ = seconds;
  t->options_ = options;
  t->repeat_ = repeat;
  timers_.push_back(t);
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
