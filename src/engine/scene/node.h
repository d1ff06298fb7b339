#pragma once
// The node: the unit every screen, widget and effect is built from. A node has
// a name, one parent and ordered children (it owns them), groups, metadata, a
// process mode and notifications when it enters and leaves a tree.
//
// Lifetime: children are owned by their parent; `queue_free` removes and
// destroys a node at the end of the frame. Anything that may outlive a node
// holds a `NodeRef` (weak handle), never a raw pointer: callbacks, deferred
// calls, tweens and tasks bound to a node are skipped once it is gone.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/core/dict.h"
#include "engine/core/signal.h"
#include "engine/core/task.h"
#include "engine/scene/node_class.h"

namespace kelvari {

class SceneTree;
class Tween;

// Whether a node runs its per-frame work, given the tree's pause state.
enum class ProcessMode {
  INHERIT,      // as the parent does (the root counts as Pausable)
  PAUSABLE,     // only while the tree is not paused
  WHEN_PAUSED,  // only while the tree is paused
  ALWAYS,       // paused or not
  DISABLED,     // never: pauses the whole subtree below an Inherit chain
};

namespace detail {
struct NodeLife {
  Node* node = nullptr;
};
}  // namespace detail

// Weak handle to a node: `get()` answers null once the node is destroyed.
template <class T = Node>
class NodeRef {
 public:
  NodeRef() = default;
  NodeRef(std::nullptr_t) {}
  template <class U>
  requires std::is_base_of_v<T, U> NodeRef(U* node);
  template <class U>
  requires std::is_base_of_v<T, U> NodeRef(const NodeRef<U>& other) : _life(other._life), _node(other._node) {}

  // The main thread alone touches nodes, so the expiry check needs no lock.
  T* get() const { return _life.expired() ? nullptr : _node; }
  T* operator->() const { return get(); }
  explicit operator bool() const { return get() != nullptr; }
  bool alive() const { return get() != nullptr; }
  void reset() {
    _life.reset();
    _node = nullptr;
  }
  bool operator==(const NodeRef& o) const { return !_life.owner_before(o._life) && !o._life.owner_before(_life); }

 private:
  template <class>
  friend class NodeRef;
  std::weak_ptr<detail::NodeLife> _life;
  T* _node = nullptr;
};

class Node {
 public:
  using BaseType = Node;
  static const NodeClass& static_class();
  virtual const NodeClass& node_class() const { return static_class(); }
  // True when this node's class is `class_name` or derives from it.
  bool is_class(std::string_view class_name) const;

  Node();
  explicit Node(std::string name);
  virtual ~Node();
  Node(const Node&) = delete;
  Node& operator=(const Node&) = delete;

  // ---- Name and hierarchy ----
  const std::string& name() const { return _name; }
  // Names are unique among siblings: a clash gets a numeric suffix ("Slot2").
  void set_name(std::string name);

  Node* parent() const { return _parent; }
  size_t child_count() const { return _children.size(); }
  // Index counts from the end when negative (-1 is the last child); null when out of range.
  Node* child(int index) const;
  std::vector<Node*> children() const;
  int index() const;  // position among the parent's children, -1 without a parent

  // Takes ownership and appends (or inserts at `index`); returns the child,
  // or null when it was refused (null, or this node's own ancestor).
  template <class T>
  T* add_child(std::unique_ptr<T> child, int index = -1) {
    T* raw = child.get();
    return add_child_node(std::unique_ptr<Node>(std::move(child)), index) ? raw : nullptr;
  }
  template <class T = Node, class... Args>
  T* make_child(Args&&... args) {
    return add_child(std::make_unique<T>(std::forward<Args>(args)...));
  }
  // Detaches `child` (it leaves the tree) and hands it back; null when not a child.
  std::unique_ptr<Node> remove_child(Node* child);
  // Child order is draw and update order.
  void move_child(Node* child, int to_index);
  // Moves this node under `new_parent`, keeping its local properties.
  void reparent(Node* new_parent, int index = -1);
  bool is_ancestor_of(const Node* other) const;

  // ---- Paths ----
  // Relative ("A/B", "../C", ".") or absolute ("/root/A") paths; null when absent.
  Node* get_node(std::string_view path) const;
  template <class T>
  T* get_node_as(std::string_view path) const {
    return dynamic_cast<T*>(get_node(path));
  }
  Node* find_child(std::string_view name, bool recursive = false) const;
  // "/root/Screen/Panel" inside a tree; a relative path from the topmost ancestor otherwise.
  std::string path() const;
  // Path of `target` relative to this node ("../Sibling/Child").
  std::string path_to(const Node* target) const;

  // ---- Groups and metadata ----
  void add_to_group(const std::string& group);
  void remove_from_group(const std::string& group);
  bool is_in_group(std::string_view group) const;
  const std::vector<std::string>& groups() const { return _groups; }

  void set_meta(const std::string& key, Variant value);
  const Variant& get_meta(std::string_view key) const;  // null when absent
  bool has_meta(std::string_view key) const;
  void remove_meta(std::string_view key);
  const Dict& meta() const { return _meta; }

  // ---- Tree membership ----
  SceneTree* tree() const { return _tree; }
  bool is_inside_tree() const { return _tree != nullptr; }
  bool is_ready() const { return _ready_done; }

  // ---- Processing ----
  ProcessMode process_mode() const { return _process_mode; }
  void set_process_mode(ProcessMode mode);
  // Whether the node's per-frame work runs now (its mode resolved through
  // Inherit against the tree's pause state). False outside a tree.
  bool can_process() const;
  // The per-frame hooks below run only while enabled (off by default).
  void set_process(bool enabled);
  bool is_processing() const { return _process_enabled; }
  void set_physics_process(bool enabled);
  bool is_physics_processing() const { return _physics_enabled; }

  // ---- Lifetime ----
  // Removes and destroys the node at the end of the frame (in request order).
  void queue_free();
  bool is_queued_for_deletion() const { return _queued_free; }
  // Runs `fn` at the end of the frame, unless this node is destroyed first.
  void call_deferred(std::function<void()> fn);
  NodeRef<Node> ref() { return NodeRef<Node>(this); }
  // Connects `fn` to a signal of another object for as long as this node
  // lives: the connection is dropped when the node is destroyed, so a
  // listener never runs on a freed node.
  template <class... Args, class F>
  Connection listen(Signal<Args...>& signal, F fn) {
    NodeRef<Node> self(this);
    Connection c = signal.connect([self, fn = std::move(fn)](const Args&... args) {
      if (self) fn(args...);
    });
    _listening.add(c);
    return c;
  }
  // Keeps a connection for as long as this node lives (the scene loader's
  // connections, whose listener is this node).
  void hold_connection(Connection c) { _listening.add(std::move(c)); }
  // For tasks: `co_await owned_by(node.lifetime())` stops the task once the node is gone.
  std::weak_ptr<const void> lifetime() const { return _life; }

  // A tween bound to this node: it stops when the node is destroyed and
  // pauses while the node cannot process.
  std::shared_ptr<Tween> create_tween();

  // A copy of this subtree: same classes, properties, groups and metadata
  // (not signal connections). Null for a class without a factory.
  std::unique_ptr<Node> duplicate() const;

  // ---- Properties by name (tweens, animation tracks, scene files) ----
  bool set_property(std::string_view name, const Value& value);
  Value get_property(std::string_view name) const;  // monostate when absent
  bool has_property(std::string_view name) const;
  // Calls a method registered on the class; false when there is none.
  bool call_method(std::string_view name, const Dict& args = Dict::array());
  bool has_method(std::string_view name) const { return node_class().find_method(name) != nullptr; }

  // ---- Notifications ----
  Signal<> tree_entered;
  Signal<> ready;
  Signal<> tree_exiting;
  Signal<> tree_exited;
  Signal<Node*> child_entered;  // after a child entered the tree
  Signal<> renamed;

 protected:
  // Called top-down when the node enters a tree.
  virtual void on_enter_tree() {}
  // Called once, bottom-up (children first), after the first entry.
  virtual void on_ready() {}
  // Called bottom-up when the node leaves a tree (children first).
  virtual void on_exit_tree() {}
  // Per-frame work, with the frame's game delta (time scale applied).
  virtual void process(double delta) { (void)delta; }
  // Fixed steps of the tree's physics rate.
  virtual void physics_process(double delta) { (void)delta; }
  // Engine-internal per-frame work of built-in types (timers, animation
  // players), run while the node can process whether or not `set_process` is on.
  virtual void internal_process(double delta) { (void)delta; }
  virtual bool has_internal_process() const { return false; }
  // Copies state that is not a property (an animation library) into a duplicate.
  virtual void copy_state_to(Node& copy) const { (void)copy; }

 private:
  friend class SceneTree;
  template <class>
  friend class NodeRef;

  bool add_child_node(std::unique_ptr<Node> child, int index);
  void enter_tree(SceneTree* tree);
  void exit_tree();
  void make_ready();
  std::string unique_child_name(const std::string& wanted, const Node* exclude) const;

  std::string _name;
  Node* _parent = nullptr;
  std::vector<std::unique_ptr<Node>> _children;
  SceneTree* _tree = nullptr;
  std::vector<std::string> _groups;
  Dict _meta = Dict::object();
  std::shared_ptr<detail::NodeLife> _life;
  ConnectionSet _listening;
  ProcessMode _process_mode = ProcessMode::INHERIT;
  bool _process_enabled = false;
  bool _physics_enabled = false;
  bool _ready_done = false;
  bool _queued_free = false;
  // Slot in the tree's current process pass, so a node destroyed mid-pass is skipped.
  int32_t _pass_slot = -1;
};

template <class T>
template <class U>
requires std::is_base_of_v<T, U> NodeRef<T>::NodeRef(U* node) {
  if (node) {
    _life = node->_life;
    _node = node;
  }
}

// A cast for the walks the layout makes on every change: the node's own class
// chain answers, where a dynamic cast compares type names. T must declare its
// class with KELVARI_NODE.
template <class T, class N>
T* node_cast(N* n) {
  static const NodeClass* const wanted = &std::remove_const_t<T>::static_class();
  if (n == nullptr) return nullptr;
  for (const NodeClass* c = &n->node_class(); c != nullptr; c = c->base())
    if (c == wanted) return static_cast<T*>(n);
  return nullptr;
}

}  // namespace kelvari
