/*
 * Maintains a tree of nodes in which each parent owns its children, keeps sibling names distinct
 * and resolves slash-separated paths. Adding a child to a node that is in a scene tree first takes
 * the subtree through enter_tree, parents before children, and then through make_ready, children
 * before parents. Removal runs exit_tree while the child is still attached, then hands ownership
 * back to the caller. Callbacks and signals may change the hierarchy during these walks, so the
 * loops go by index and check membership again. Deletion, deferred calls and tweens go to the
 * node's own tree, or to the current one if it has none.
 */
#include "engine/scene/node.h"

#include <algorithm>

#include "engine/core/log.h"
#include "engine/core/scheduler.h"
#include "engine/scene/scene_tree.h"
#include "engine/scene/tween.h"

namespace kelvari {

const NodeClass& Node::static_class() {
  static const NodeClass cls = [] {
    // Node has no base class, and that null is where is_class stops climbing.
    NodeClass c("Node", nullptr, [] { return std::make_unique<Node>(); });
    c.property<Node>("name", &Node::name, &Node::set_name);
    c.property<Node>("process_mode", &Node::process_mode, &Node::set_process_mode)
        .names({"inherit", "pausable", "when_paused", "always", "disabled"});
    c.method<Node>("queue_free", &Node::queue_free);
    c.signal<Node>("ready", &Node::ready);
    c.signal<Node>("tree_entered", &Node::tree_entered);
    c.signal<Node>("tree_exiting", &Node::tree_exiting);
    return c;
  }();
  return cls;
}

bool Node::is_class(std::string_view class_name) const {
  for (const NodeClass* c = &node_class(); c; c = c->base())
    if (c->name() == class_name) return true;
  return false;
}

// The life record has shared ownership and can outlast the node, so the destructor clears its back
// pointer rather than relying on the record going away.
Node::Node() : _life(std::make_shared<detail::NodeLife>()) { _life->node = this; }

Node::Node(std::string name) : Node() { _name = std::move(name); }

Node::~Node() {
  // Weak handles die first, so nothing reached through one sees a half-destroyed node.
  _life->node = nullptr;
  _life.reset();
  // Children go before the parent's members they might still read.
  while (!_children.empty()) _children.pop_back();
}

// ---- Name and hierarchy ----

std::string Node::unique_child_name(const std::string& wanted, const Node* exclude) const {
  // The excluded node does not clash with itself, so a rename to the name it already has keeps
  // that name.
  auto taken = [&](const std::string& n) {
    for (const auto& c : _children)
      if (c.get() != exclude && c->_name == n) return true;
    return false;
  };
  if (!taken(wanted)) return wanted;
  // Strip a trailing number so "Slot2" clashing becomes "Slot3", not "Slot22".
  size_t stem_end = wanted.size();
  while (stem_end > 0 && wanted[stem_end - 1] >= '0' && wanted[stem_end - 1] <= '9') --stem_end;
  const std::string stem = wanted.substr(0, stem_end);
  // Start past the child count: pools add hundreds of same-named children, and
  // counting up from 2 each time would make adding them cubic.
  for (size_t i = std::max<size_t>(2, _children.size() + 1);; ++i) {
    // With "Slot2" as the one child, another "Slot2" tries 2, finds it taken and becomes "Slot3".
    // With five children the first try is already "Slot6", so numbers may be skipped.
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
  if (_parent) name = _parent->unique_child_name(name, this);
  // Compared after all the corrections above, so renamed fires only if the final name really
  // differs.
  if (name == _name) return;
  _name = std::move(name);
  renamed.emit();
}

// Negative indices count from the end, -1 being the last child. Out of range gives null.
Node* Node::child(int index) const {
  const int n = static_cast<int>(_children.size());
  if (index < 0) index += n;
  if (index < 0 || index >= n) return nullptr;
  return _children[static_cast<size_t>(index)].get();
}

// Returns a copy of the list, so a caller can loop over it while children are added or removed.
// The pointers do not own the nodes and do not keep them alive.
std::vector<Node*> Node::children() const {
  std::vector<Node*> out;
  out.reserve(_children.size());
  for (const auto& c : _children) out.push_back(c.get());
  return out;
}

int Node::index() const {
  if (!_parent) return -1;
  const auto& siblings = _parent->_children;
  for (size_t i = 0; i < siblings.size(); ++i)
    if (siblings[i].get() == this) return static_cast<int>(i);
  return -1;
}

// Takes ownership and inserts at index; a negative index or one past the end appends. True means
// the child was accepted, even if its own enter notifications have taken it out again.
bool Node::add_child_node(std::unique_ptr<Node> child, int index) {
  if (!child) return false;
  if (child.get() == this || child->is_ancestor_of(this)) {
    log_error("Node", "cannot add '" + child->_name + "' under its own descendant '" + _name + "'");
    // Destroying it would destroy the caller's own tree under it; refusing is all we can do.
    (void)child.release();
    return false;
  }
  Node* raw = child.get();
  raw->_parent = this;
  // The name is written directly, so a number added here to avoid a clash does not emit renamed.
  raw->_name = unique_child_name(raw->_name.empty() ? raw->node_class().name() : raw->_name, raw);
  const int n = static_cast<int>(_children.size());
  if (index < 0 || index > n) index = n;
  _children.insert(_children.begin() + index, std::move(child));
  if (_tree) {
    // The whole subtree enters before any of it is made ready, so on_ready can count on the nodes
    // below being in the tree.
    raw->enter_tree(_tree);
    // The child may have been removed again by its own enter notifications.
    if (raw->_parent == this && raw->_tree) {
      raw->make_ready();
      child_entered.emit(raw);
    }
  }
  return true;
}

// Hands ownership to the caller, so dropping the result destroys the child and its subtree.
// Returns null if the node is not a direct child.
std::unique_ptr<Node> Node::remove_child(Node* child) {
  if (!child || child->_parent != this) return nullptr;
  // The child leaves the tree while it is still attached, so its exit callbacks can still reach
  // its parent and siblings.
  if (child->_tree) child->exit_tree();
  // Exit notifications may have moved the child; look it up again.
  for (auto it = _children.begin(); it != _children.end(); ++it) {
    if (it->get() == child) {
      std::unique_ptr<Node> out = std::move(*it);
      _children.erase(it);
      out->_parent = nullptr;
      return out;
    }
  }
  return nullptr;
}

// Reorders without leaving the tree, so no enter or exit callbacks run. to_index is the position
// the child ends up at: moving A to 2 in A, B, C, D first leaves B, C, D and then gives B, C, A,
// D. Negative values count from the end, and the result is clamped to the list.
void Node::move_child(Node* child, int to_index) {
  if (!child || child->_parent != this) return;
  const int from = child->index();
  const int n = static_cast<int>(_children.size());
  if (to_index < 0) to_index += n;
  to_index = std::clamp(to_index, 0, n - 1);
  if (from == to_index) return;
  std::unique_ptr<Node> moving = std::move(_children[static_cast<size_t>(from)]);
  _children.erase(_children.begin() + from);
  _children.insert(_children.begin() + to_index, std::move(moving));
  if (_tree) _tree->order_changed();
}

void Node::reparent(Node* new_parent, int index) {
  if (!new_parent || new_parent == _parent) {
    // Under the same parent this is just a reorder, and a negative index leaves the place
    // unchanged.
    if (new_parent && index >= 0) new_parent->move_child(this, index);
    return;
  }
  // Checked before anything is detached, so a refused move leaves the node where it was.
  if (new_parent == this || is_ancestor_of(new_parent)) {
    log_error("Node", "cannot move '" + _name + "' under its own descendant");
    return;
  }
  std::unique_ptr<Node> self;
  if (_parent) self = _parent->remove_child(this);
  // Empty for a topmost node, or if an exit callback moved this node elsewhere during the removal.
  if (!self) {
    log_error("Node", "cannot reparent '" + _name + "': it has no parent that owns it");
    return;
  }
  new_parent->add_child_node(std::move(self), index);
}

// A node does not count as its own ancestor, so callers that must rule out the node itself compare
// for that separately.
bool Node::is_ancestor_of(const Node* other) const {
  if (!other) return false;
  for (const Node* p = other->_parent; p; p = p->_parent)
    if (p == this) return true;
  return false;
}

// ---- Paths ----

Node* Node::find_child(std::string_view name, bool recursive) const {
  for (const auto& c : _children)
    if (c->_name == name) return c.get();
  // Direct children have all been tried by now, so a near match wins over a deeper one. The
  // subtrees are then searched in child order.
  if (recursive)
    for (const auto& c : _children)
      if (Node* found = c->find_child(name, true)) return found;
  return nullptr;
}

Node* Node::get_node(std::string_view path) const {
  const Node* at = this;
  if (!path.empty() && path[0] == '/') {
    while (at->_parent) at = at->_parent;
    path.remove_prefix(1);
    // The first component names the topmost node itself.
    const size_t slash = path.find('/');
    const std::string_view first = path.substr(0, slash);
    // An absolute path must begin with the topmost node's own name, so "/" alone finds nothing.
    if (first != at->_name) return nullptr;
    path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
  }
  while (!path.empty() && at) {
    const size_t slash = path.find('/');
    const std::string_view part = path.substr(0, slash);
    path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    // Empty parts are skipped, so "A//B" and "A/B/" both mean "A/B", and an empty path returns
    // this node.
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      // Climbing above the topmost node makes this null, which ends the loop and returns null.
      at = at->_parent;
      continue;
    }
    at = at->find_child(part);
  }
  return const_cast<Node*>(at);
}

std::string Node::path() const {
  std::vector<const Node*> chain;
  for (const Node* n = this; n; n = n->_parent) chain.push_back(n);
  // The leading slash marks a node inside a scene tree. Outside one, the path still starts at the
  // topmost ancestor but without the slash.
  std::string out = _tree ? "/" : "";
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    if (it != chain.rbegin()) out += '/';
    out += (*it)->_name;
  }
  return out;
}

std::string Node::path_to(const Node* target) const {
  if (!target) return {};
  if (target == this) return ".";
  // Climb from this node until we reach an ancestor of (or) the target.
  std::string up;
  const Node* common = this;
  // From B in R/A/B to D in R/C/D, the climb passes B and A, giving "../..", and stops at R. The
  // way down then adds "C/D", for "../../C/D". If the two share no ancestor, the climb runs out
  // and the result is empty.
  while (common && common != target && !common->is_ancestor_of(target)) {
    up += up.empty() ? ".." : "/..";
    common = common->_parent;
  }
  if (!common) return {};
  std::vector<const Node*> down;
  for (const Node* n = target; n != common; n = n->_parent) down.push_back(n);
  std::string out = up;
  for (auto it = down.rbegin(); it != down.rend(); ++it) {
    if (!out.empty()) out += '/';
    out += (*it)->_name;
  }
  return out.empty() ? "." : out;
}

// ---- Groups and metadata ----

void Node::add_to_group(const std::string& group) {
  // A node holds a group name once, so one removal is enough. Outside a tree the name is only
  // stored, and enter_tree reports it later.
  if (is_in_group(group)) return;
  _groups.push_back(group);
  if (_tree) _tree->group_added(this, group);
}

void Node::remove_from_group(const std::string& group) {
  auto it = std::find(_groups.begin(), _groups.end(), group);
  if (it == _groups.end()) return;
  _groups.erase(it);
  if (_tree) _tree->group_removed(this, group);
}

bool Node::is_in_group(std::string_view group) const {
  return std::find(_groups.begin(), _groups.end(), group) != _groups.end();
}

void Node::set_meta(const std::string& key, Variant value) { _meta[key] = std::move(value); }

const Variant& Node::get_meta(std::string_view key) const {
  // One shared static null serves all missing keys, so the returned reference stays valid.
  static const Variant none;
  if (const Dict* v = dict_get(_meta, key)) return *v;
  return none;
}

bool Node::has_meta(std::string_view key) const { return dict_has(_meta, key); }

void Node::remove_meta(std::string_view key) { _meta.erase(std::string(key)); }

// ---- Tree membership ----

void Node::enter_tree(SceneTree* tree) {
  // The tree pointer and groups are set before the callbacks, so on_enter_tree can already use the
  // tree and the node's group membership is reported by then.
  _tree = tree;
  for (const auto& g : _groups) tree->group_added(this, g);
  tree->node_entered(this);
  on_enter_tree();
  tree_entered.emit();
  tree->node_added.emit(this);
  // Children added during the notifications above have entered already.
  for (size_t i = 0; i < _children.size(); ++i) {
    Node* c = _children[i].get();
    if (_tree != tree) return;  // this node left the tree again meanwhile
    if (c->_tree != tree) c->enter_tree(tree);
  }
}

void Node::make_ready() {
  for (size_t i = 0; i < _children.size(); ++i) {
    Node* c = _children[i].get();
    // A child that a callback has taken out of the tree is passed over.
    if (c->_tree) c->make_ready();
  }
  if (!_ready_done && _tree) {
    // Set before the callback so that a nested call cannot run on_ready twice. Nothing here resets
    // it, so a node that leaves and enters again is not made ready a second time.
    _ready_done = true;
    on_ready();
    ready.emit();
  }
}

void Node::exit_tree() {
  SceneTree* tree = _tree;
  if (!tree) return;
  // tree_exiting goes out from the parent down, while on_exit_tree below runs after the children
  // have left, from the bottom up.
  tree_exiting.emit();
  tree->node_removed.emit(this);
  for (size_t i = _children.size(); i-- > 0;) {
    // A callback may have shortened the list, so the index is checked again before use.
    if (i >= _children.size()) continue;
    Node* c = _children[i].get();
    if (c->_tree) c->exit_tree();
  }
  on_exit_tree();
  for (const auto& g : _groups) tree->group_removed(this, g);
  tree->node_exiting(this);
  // Cleared only after on_exit_tree and the group removals, which still need the tree; handlers of
  // tree_exited already see the node outside it.
  _tree = nullptr;
  tree_exited.emit();
}

// ---- Processing ----

void Node::set_process_mode(ProcessMode mode) {
  if (_process_mode == mode) return;
  _process_mode = mode;
  if (_tree) _tree->processing_changed();
}

void Node::set_process(bool enabled) {
  if (_process_enabled == enabled) return;
  _process_enabled = enabled;
  if (_tree) _tree->processing_changed();
}

void Node::set_physics_process(bool enabled) {
  if (_physics_enabled == enabled) return;
  _physics_enabled = enabled;
  if (_tree) _tree->processing_changed();
}

bool Node::can_process() const {
  if (!_tree) return false;
  ProcessMode mode = ProcessMode::INHERIT;
  // The nearest ancestor with a mode of its own decides, starting with this node. If all of them
  // inherit, the node behaves as pausable. A menu set to ALWAYS thus keeps its inheriting children
  // running through a pause.
  for (const Node* n = this; n && mode == ProcessMode::INHERIT; n = n->_parent) mode = n->_process_mode;
  const bool paused = _tree->paused();
  switch (mode) {
    case ProcessMode::INHERIT:
    case ProcessMode::PAUSABLE:
      return !paused;
    case ProcessMode::WHEN_PAUSED:
      return paused;
    case ProcessMode::ALWAYS:
      return true;
    case ProcessMode::DISABLED:
      return false;
  }
  return false;
}

// ---- Lifetime ----

void Node::queue_free() {
  // Repeated calls queue the node once. The flag is set only after a tree has been found, so a
  // call that failed for lack of one can be made again later.
  if (_queued_free) return;
  SceneTree* tree = _tree ? _tree : SceneTree::current();
  if (!tree) {
    log_warning("Node", "queue_free of '" + _name + "' with no scene tree to free it");
    return;
  }
  _queued_free = true;
  tree->queue_delete(this);
}

void Node::call_deferred(std::function<void()> fn) {
  // The handle does not keep the node alive: if the node is destroyed before the call comes due,
  // fn is dropped. Other objects that fn captures get no such protection.
  NodeRef<Node> self(this);
  auto guarded = [self, fn = std::move(fn)] {
    if (self) fn();
  };
  if (SceneTree* tree = _tree ? _tree : SceneTree::current())
    tree->call_deferred(std::move(guarded));
  else
    Scheduler::main().call_deferred(std::move(guarded));
}

std::shared_ptr<Tween> Node::create_tween() {
  auto tween = std::make_shared<Tween>();
  tween->bind_node(this);
  // With no tree at all, the tween is still returned but has not been added to one.
  if (SceneTree* tree = _tree ? _tree : SceneTree::current()) tree->add_tween(tween);
  return tween;
}

// Builds a new node of the same class and carries over registered properties, groups, metadata and
// whatever copy_state_to adds, then does the same for the children. The copy has no parent and is
// in no tree, and it gets its own ready call once it enters one.
std::unique_ptr<Node> Node::duplicate() const {
  std::unique_ptr<Node> copy = node_class().create();
  if (!copy) return nullptr;
  for (const PropertyInfo* p : node_class().all_properties())
    if (p->name != "name") p->set(*copy, p->get(*this));
  copy->_name = _name;
  copy->_groups = _groups;
  copy->_meta = _meta;
  copy_state_to(*copy);
  for (const auto& c : _children)
    if (auto child_copy = c->duplicate()) copy->add_child(std::move(child_copy));
  return copy;
}

// ---- Properties ----

bool Node::set_property(std::string_view name, const Value& value) {
  const PropertyInfo* info = node_class().find_property(name);
  // False means only that the name is unknown; true says nothing about whether the setter changed
  // or clamped the value.
  if (!info) return false;
  info->set(*this, value);
  return true;
}

Value Node::get_property(std::string_view name) const {
  const PropertyInfo* info = node_class().find_property(name);
  // An unknown name gives a default Value; has_property tells the two cases apart.
  if (!info) return {};
  return info->get(*this);
}

bool Node::has_property(std::string_view name) const { return node_class().find_property(name) != nullptr; }

bool Node::call_method(std::string_view name, const Dict& args) {
  const MethodInfo* m = node_class().find_method(name);
  if (!m) return false;
  // Arguments that are not an array are replaced by an empty one, so the method receives an array
  // in either case.
  m->call(*this, args.is_array() ? args : Dict::array());
  return true;
}

}  // namespace kelvari
