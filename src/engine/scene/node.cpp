#include "engine/scene/node.h"

#include <algorithm>

#include "engine/core/log.h"
#include "engine/core/scheduler.h"
#include "engine/scene/scene_tree.h"
#include "engine/scene/tween.h"

namespace kelvari {

const NodeClass& Node::static_class() {
  static const NodeClass cls = [] {
    NodeClass c("Node", nullptr, [] { return std::make_unique<Node>(); });
    c.property<Node>("name", &Node::name, &Node::set_name);
    c.property<Node>("process_mode", &Node::process_mode, &Node::set_process_mode)
        .names({"inherit", "pausable", "when_paused", "always", "disabled"});
    c.method<Node>("queue_free", &Node::queue_free);
    return c;
  }();
  return cls;
}

bool Node::is_class(std::string_view class_name) const {
  for (const NodeClass* c = &node_class(); c; c = c->base())
    if (c->name() == class_name) return true;
  return false;
}

Node::Node() : life_(std::make_shared<detail::NodeLife>()) { life_->node = this; }

Node::Node(std::string name) : Node() { name_ = std::move(name); }

Node::~Node() {
  // Weak handles die first, so nothing reached through one sees a half-destroyed node.
  life_->node = nullptr;
  life_.reset();
  // Children go before the parent's members they might still read.
  while (!children_.empty()) children_.pop_back();
}

// ---- Name and hierarchy ----

std::string Node::unique_child_name(const std::string& wanted, const Node* exclude) const {
  auto taken = [&](const std::string& n) {
    for (const auto& c : children_)
      if (c.get() != exclude && c->name_ == n) return true;
    return false;
  };
  if (!taken(wanted)) return wanted;
  // Strip a trailing number so "Slot2" clashing becomes "Slot3", not "Slot22".
  size_t stem_end = wanted.size();
  while (stem_end > 0 && wanted[stem_end - 1] >= '0' && wanted[stem_end - 1] <= '9') --stem_end;
  const std::string stem = wanted.substr(0, stem_end);
  // Start past the child count: pools add hundreds of same-named children, and
  // counting up from 2 each time would make adding them cubic.
  for (size_t i = std::max<size_t>(2, children_.size() + 1);; ++i) {
    std::string candidate = stem + std::to_string(i);
    if (!taken(candidate)) return candidate;
  }
}

void Node::set_name(std::string name) {
  if (name.empty()) name = node_class().name();
  // Path separators and the parent marker would make the node unreachable.
  std::replace(name.begin(), name.end(), '/', '_');
  std::replace(name.begin(), name.end(), ':', '_');
  if (name == "." || name == "..") name = node_class().name();
  if (parent_) name = parent_->unique_child_name(name, this);
  if (name == name_) return;
  name_ = std::move(name);
  renamed.emit();
}

Node* Node::child(int index) const {
  const int n = static_cast<int>(children_.size());
  if (index < 0) index += n;
  if (index < 0 || index >= n) return nullptr;
  return children_[static_cast<size_t>(index)].get();
}

std::vector<Node*> Node::children() const {
  std::vector<Node*> out;
  out.reserve(children_.size());
  for (const auto& c : children_) out.push_back(c.get());
  return out;
}

int Node::index() const {
  if (!parent_) return -1;
  const auto& siblings = parent_->children_;
  for (size_t i = 0; i < siblings.size(); ++i)
    if (siblings[i].get() == this) return static_cast<int>(i);
  return -1;
}

bool Node::add_child_node(std::unique_ptr<Node> child, int index) {
  if (!child) return false;
  if (child.get() == this || child->is_ancestor_of(this)) {
    log_error("Node", "cannot add '" + child->name_ + "' under its own descendant '" + name_ + "'");
    // Destroying it would destroy the caller's own tree under it; refusing is all we can do.
    (void)child.release();
    return false;
  }
  Node* raw = child.get();
  raw->parent_ = this;
  raw->name_ = unique_child_name(raw->name_.empty() ? raw->node_class().name() : raw->name_, raw);
  const int n = static_cast<int>(children_.size());
  if (index < 0 || index > n) index = n;
  children_.insert(children_.begin() + index, std::move(child));
  if (tree_) {
    raw->enter_tree(tree_);
    // The child may have been removed again by its own enter notifications.
    if (raw->parent_ == this && raw->tree_) {
      raw->make_ready();
      child_entered.emit(raw);
    }
  }
  return true;
}

std::unique_ptr<Node> Node::remove_child(Node* child) {
  if (!child || child->parent_ != this) return nullptr;
  if (child->tree_) child->exit_tree();
  // Exit notifications may have moved the child; look it up again.
  for (auto it = children_.begin(); it != children_.end(); ++it) {
    if (it->get() == child) {
      std::unique_ptr<Node> out = std::move(*it);
      children_.erase(it);
      out->parent_ = nullptr;
      return out;
    }
  }
  return nullptr;
}

void Node::move_child(Node* child, int to_index) {
  if (!child || child->parent_ != this) return;
  const int from = child->index();
  const int n = static_cast<int>(children_.size());
  if (to_index < 0) to_index += n;
  to_index = std::clamp(to_index, 0, n - 1);
  if (from == to_index) return;
  std::unique_ptr<Node> moving = std::move(children_[static_cast<size_t>(from)]);
  children_.erase(children_.begin() + from);
  children_.insert(children_.begin() + to_index, std::move(moving));
  if (tree_) tree_->order_changed();
}

void Node::reparent(Node* new_parent, int index) {
  if (!new_parent || new_parent == parent_) {
    if (new_parent && index >= 0) new_parent->move_child(this, index);
    return;
  }
  if (new_parent == this || is_ancestor_of(new_parent)) {
    log_error("Node", "cannot move '" + name_ + "' under its own descendant");
    return;
  }
  std::unique_ptr<Node> self;
  if (parent_) self = parent_->remove_child(this);
  if (!self) {
    log_error("Node", "cannot reparent '" + name_ + "': it has no parent that owns it");
    return;
  }
  new_parent->add_child_node(std::move(self), index);
}

bool Node::is_ancestor_of(const Node* other) const {
  if (!other) return false;
  for (const Node* p = other->parent_; p; p = p->parent_)
    if (p == this) return true;
  return false;
}

// ---- Paths ----

Node* Node::find_child(std::string_view name, bool recursive) const {
  for (const auto& c : children_)
    if (c->name_ == name) return c.get();
  if (recursive)
    for (const auto& c : children_)
      if (Node* found = c->find_child(name, true)) return found;
  return nullptr;
}

Node* Node::get_node(std::string_view path) const {
  const Node* at = this;
  if (!path.empty() && path[0] == '/') {
    while (at->parent_) at = at->parent_;
    path.remove_prefix(1);
    // The first component names the topmost node itself.
    const size_t slash = path.find('/');
    const std::string_view first = path.substr(0, slash);
    if (first != at->name_) return nullptr;
    path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
  }
  while (!path.empty() && at) {
    const size_t slash = path.find('/');
    const std::string_view part = path.substr(0, slash);
    path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      at = at->parent_;
      continue;
    }
    at = at->find_child(part);
  }
  return const_cast<Node*>(at);
}

std::string Node::path() const {
  std::vector<const Node*> chain;
  for (const Node* n = this; n; n = n->parent_) chain.push_back(n);
  std::string out = tree_ ? "/" : "";
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    if (it != chain.rbegin()) out += '/';
    out += (*it)->name_;
  }
  return out;
}

std::string Node::path_to(const Node* target) const {
  if (!target) return {};
  if (target == this) return ".";
  // Climb from this node until we reach an ancestor of (or) the target.
  std::string up;
  const Node* common = this;
  while (common && common != target && !common->is_ancestor_of(target)) {
    up += up.empty() ? ".." : "/..";
    common = common->parent_;
  }
  if (!common) return {};
  std::vector<const Node*> down;
  for (const Node* n = target; n != common; n = n->parent_) down.push_back(n);
  std::string out = up;
  for (auto it = down.rbegin(); it != down.rend(); ++it) {
    if (!out.empty()) out += '/';
    out += (*it)->name_;
  }
  return out.empty() ? "." : out;
}

// ---- Groups and metadata ----

void Node::add_to_group(const std::string& group) {
  if (is_in_group(group)) return;
  groups_.push_back(group);
  if (tree_) tree_->group_added(this, group);
}

void Node::remove_from_group(const std::string& group) {
  auto it = std::find(groups_.begin(), groups_.end(), group);
  if (it == groups_.end()) return;
  groups_.erase(it);
  if (tree_) tree_->group_removed(this, group);
}

bool Node::is_in_group(std::string_view group) const {
  return std::find(groups_.begin(), groups_.end(), group) != groups_.end();
}

void Node::set_meta(const std::string& key, Variant value) { meta_[key] = std::move(value); }

const Variant& Node::get_meta(std::string_view key) const {
  static const Variant none;
  if (const Dict* v = dict_get(meta_, key)) return *v;
  return none;
}

bool Node::has_meta(std::string_view key) const { return dict_has(meta_, key); }

void Node::remove_meta(std::string_view key) { meta_.erase(std::string(key)); }

// ---- Tree membership ----

void Node::enter_tree(SceneTree* tree) {
  tree_ = tree;
  for (const auto& g : groups_) tree->group_added(this, g);
  tree->node_entered(this);
  on_enter_tree();
  tree_entered.emit();
  tree->node_added.emit(this);
  // Children added during the notifications above have entered already.
  for (size_t i = 0; i < children_.size(); ++i) {
    Node* c = children_[i].get();
    if (tree_ != tree) return;  // this node left the tree again meanwhile
    if (c->tree_ != tree) c->enter_tree(tree);
  }
}

void Node::make_ready() {
  for (size_t i = 0; i < children_.size(); ++i) {
    Node* c = children_[i].get();
    if (c->tree_) c->make_ready();
  }
  if (!ready_done_ && tree_) {
    ready_done_ = true;
    on_ready();
    ready.emit();
  }
}

void Node::exit_tree() {
  SceneTree* tree = tree_;
  if (!tree) return;
  tree_exiting.emit();
  tree->node_removed.emit(this);
  for (size_t i = children_.size(); i-- > 0;) {
    if (i >= children_.size()) continue;
    Node* c = children_[i].get();
    if (c->tree_) c->exit_tree();
  }
  on_exit_tree();
  for (const auto& g : groups_) tree->group_removed(this, g);
  tree->node_exiting(this);
  tree_ = nullptr;
  tree_exited.emit();
}

// ---- Processing ----

void Node::set_process_mode(ProcessMode mode) {
  if (process_mode_ == mode) return;
  process_mode_ = mode;
  if (tree_) tree_->processing_changed();
}

void Node::set_process(bool enabled) {
  if (process_enabled_ == enabled) return;
  process_enabled_ = enabled;
  if (tree_) tree_->processing_changed();
}

void Node::set_physics_process(bool enabled) {
  if (physics_enabled_ == enabled) return;
  physics_enabled_ = enabled;
  if (tree_) tree_->processing_changed();
}

bool Node::can_process() const {
  if (!tree_) return false;
  ProcessMode mode = ProcessMode::Inherit;
  for (const Node* n = this; n && mode == ProcessMode::Inherit; n = n->parent_) mode = n->process_mode_;
  const bool paused = tree_->paused();
  switch (mode) {
    case ProcessMode::Inherit:
    case ProcessMode::Pausable:
      return !paused;
    case ProcessMode::WhenPaused:
      return paused;
    case ProcessMode::Always:
      return true;
    case ProcessMode::Disabled:
      return false;
  }
  return false;
}

// ---- Lifetime ----

void Node::queue_free() {
  if (queued_free_) return;
  SceneTree* tree = tree_ ? tree_ : SceneTree::current();
  if (!tree) {
    log_warning("Node", "queue_free of '" + name_ + "' with no scene tree to free it");
    return;
  }
  queued_free_ = true;
  tree->queue_delete(this);
}

void Node::call_deferred(std::function<void()> fn) {
  NodeRef<Node> self(this);
  auto guarded = [self, fn = std::move(fn)] {
    if (self) fn();
  };
  if (SceneTree* tree = tree_ ? tree_ : SceneTree::current())
    tree->call_deferred(std::move(guarded));
  else
    Scheduler::main().call_deferred(std::move(guarded));
}

std::shared_ptr<Tween> Node::create_tween() {
  auto tween = std::make_shared<Tween>();
  tween->bind_node(this);
  if (SceneTree* tree = tree_ ? tree_ : SceneTree::current()) tree->add_tween(tween);
  return tween;
}

std::unique_ptr<Node> Node::duplicate() const {
  std::unique_ptr<Node> copy = node_class().create();
  if (!copy) return nullptr;
  for (const PropertyInfo* p : node_class().all_properties())
    if (p->name != "name") p->set(*copy, p->get(*this));
  copy->name_ = name_;
  copy->groups_ = groups_;
  copy->meta_ = meta_;
  copy_state_to(*copy);
  for (const auto& c : children_)
    if (auto child_copy = c->duplicate()) copy->add_child(std::move(child_copy));
  return copy;
}

// ---- Properties ----

bool Node::set_property(std::string_view name, const Value& value) {
  const PropertyInfo* info = node_class().find_property(name);
  if (!info) return false;
  info->set(*this, value);
  return true;
}

Value Node::get_property(std::string_view name) const {
  const PropertyInfo* info = node_class().find_property(name);
  if (!info) return {};
  return info->get(*this);
}

bool Node::has_property(std::string_view name) const { return node_class().find_property(name) != nullptr; }

bool Node::call_method(std::string_view name, const Dict& args) {
  const MethodInfo* m = node_class().find_method(name);
  if (!m) return false;
  m->call(*this, args.is_array() ? args : Dict::array());
  return true;
}

}  // namespace kelvari
