/*
 * Takes input events and offers each in turn to INPUT-stage handlers, to controls (by pointer
 * position or by focus), and to UNHANDLED-stage handlers, stopping at the first that consumes it.
 * Hover, capture, focus, drag and tooltip state is shared by these paths and held through node
 * references, because a callback may free a control at any step. Tree signals drive the rest:
 * process_frame syncs focus scopes, repeats held pad moves and times the tooltip, while
 * layout_pass flushes pending layout. A control leaving the tree must go through control_exiting,
 * which clears the state that points into its branch.
 */
#include "engine/ui/gui.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <unordered_map>

#include "engine/core/translation.h"
#include "engine/ui/container.h"
#include "engine/ui/label.h"
#include "engine/ui/text_measure.h"

namespace kelvari {

namespace {

// Maps each tree to its Gui so that Gui::of can find it. The function-local static is built on
// first use, so it does not depend on the initialisation order of other globals.
std::map<const SceneTree*, Gui*>& registry() {
  static std::map<const SceneTree*, Gui*> guis;
  return guis;
}

// The drag preview sits one layer above the tooltip, and higher layers are drawn on top.
constexpr int PREVIEW_LAYER = 128;
constexpr int TOOLTIP_LAYER = 127;
// Where the panel sits from the pointer, clear of the cursor picture.
constexpr double TOOLTIP_OFFSET_X = 10;
constexpr double TOOLTIP_OFFSET_Y = 14;

// The control whose tooltip a hover over `c` shows: itself or its nearest ancestor
// with a tooltip.
Control* tooltip_owner(Control* c) {
  for (; c; c = c->parent_control())
    if (!c->tooltip_text().empty()) return c;
  return nullptr;
}

// Calls `visit` on every node below `root` in pre-order (the order nodes are
// processed and drawn). The children are walked by index: a copy of each
// child list would be a heap block per node, and the focus scopes are looked
// for through the whole tree every frame. `visit` must leave the tree as it is.
template <class Visit>
void visit_preorder(Node* root, Visit&& visit) {
  // The root itself is visited too, before its children. The child count is read again on each
  // turn of the loop below.
  visit(root);
  for (size_t i = 0; i < root->child_count(); ++i) visit_preorder(root->child(static_cast<int>(i)), visit);
}

// Every node below `root` in pre-order, for walks that change the tree as they go.
void preorder(Node* root, std::vector<Node*>& out) {
  // The list holds plain pointers, so a caller whose callbacks may free nodes must wrap them
  // first, as finish_drag does with NodeRef.
  visit_preorder(root, [&out](Node* n) { out.push_back(n); });
}

// Inclusive: a control counts as inside itself, so a leaving control or a scope root matches its
// own state. The ancestor must not be null.
bool inside(const Control* ancestor, const Node* n) { return n == ancestor || ancestor->is_ancestor_of(n); }

// Screen coordinates grow downwards, so the top side is negative y.
Vec2 direction_of(Side side) {
  switch (side) {
    case SIDE_LEFT:
      return {-1, 0};
    case SIDE_TOP:
      return {0, -1};
    case SIDE_RIGHT:
      return {1, 0};
    case SIDE_BOTTOM:
      return {0, 1};
  }
  return {};
}

// Gap between two spans on one axis (0 when they overlap).
double span_gap(double a0, double a1, double b0, double b1) {
  // For example, spans 0..10 and 25..40 give 25 - 10 = 15, in either argument order; spans that
  // merely touch give 0.
  if (b0 > a1) return b0 - a1;
  if (a0 > b1) return a0 - b1;
  return 0;
}

}  // namespace

// Owned by the _handlers list, while the Connection given to the caller holds a weak pointer to
// the SlotBase part. A handler counts as live while it is connected and its owner still exists.
struct Gui::Handler : detail::SlotBase {
  NodeRef<Node> owner;
  std::function<bool(const InputEvent&)> fn;
  InputStage stage = InputStage::INPUT;
};

Gui::Gui(SceneTree& tree, Input* input) : _tree(tree), _input(input) {
  _own_actions.load_defaults();
  // A second Gui on the same tree takes over the entry, and of() then returns the newer one.
  registry()[&tree] = this;
  // "Just pressed" means during the frame that follows the press.
  if (_input) _frame_connection = _tree.frame_drawn.connect([this] { _input->end_frame(); });
  _layout_connection = _tree.layout_pass.connect([] { Control::flush_pending_layout(); });
  // The order matters: scopes are synced first, so a repeated pad move already stays within the
  // scope that is open in this frame.
  _repeat_connection = _tree.process_frame.connect([this] {
    sync_focus_scopes();
    repeat_pad_moves(_tree.process_delta(Clock::REAL));
    update_tooltip(_tree.process_delta(Clock::REAL));
  });
}

// Both layers were added to the tree's root and would outlive this object, so they are taken out
// here. The references read as null if the tree has freed them already.
Gui::~Gui() {
  if (Node* layer = _preview_layer.get(); layer && layer->parent()) layer->parent()->remove_child(layer);
  if (Node* layer = _tooltip_layer.get(); layer && layer->parent()) layer->parent()->remove_child(layer);
  auto& r = registry();
  // The entry is erased only while it still points here, so a newer Gui registered for the same
  // tree keeps its place.
  if (auto it = r.find(&_tree); it != r.end() && it->second == this) r.erase(it);
}

Gui* Gui::of(const SceneTree* tree) {
  if (!tree) return nullptr;
  auto& r = registry();
  auto it = r.find(tree);
  return it == r.end() ? nullptr : it->second;
}

// ---- Routing ----

bool Gui::handle_platform_event(const InputEvent& event) {
  bool consumed = false;
  const std::vector<InputEvent> events = _input ? _input->expand(event) : std::vector<InputEvent>{event};
  for (const auto& e : events) {
    // The input state is fed before routing, so a handler that asks it during the event sees the
    // new state.
    if (_input) _input->feed(e);
    // push_input stands on the left of the || so that it runs for every expanded event, even after
    // an earlier one was consumed.
    consumed = push_input(e) || consumed;
  }
  return consumed;
}

bool Gui::push_input(const InputEvent& event) {
  // Kept before any handler runs, because the tooltip, the drag preview and cancelled presses all
  // read _mouse as the current pointer position.
  if (event.type == InputEventType::MOUSE_MOTION || event.type == InputEventType::MOUSE_BUTTON) _mouse = event.position;
  if (event.is_press() || event.type == InputEventType::MOUSE_WHEEL) {
    hide_tooltip();
    // Stays set until update_tooltip sees a different tooltip owner, so a tooltip dismissed by a
    // click or key does not come back while the pointer rests on the same control.
    _tooltip_suppressed = true;
  } else if (event.type == InputEventType::MOUSE_MOTION && !_tooltip) {
    _tooltip_rest = 0;  // the delay counts from where the pointer stops
  }
  if (run_handlers(InputStage::INPUT, event)) return true;
  const bool gui_consumed =
      event.is_pointer() || event.type == InputEventType::MOUSE_WHEEL ? route_pointer(event) : route_focus(event);
  if (gui_consumed) return true;
  return run_handlers(InputStage::UNHANDLED, event);
}

Connection Gui::add_input_handler(Node* owner, std::function<bool(const InputEvent&)> handler, InputStage stage) {
  // Dead handlers are swept out here, on registration; until then run_handlers skips them by the
  // same test.
  std::erase_if(_handlers, [](const auto& h) { return !h->connected || !h->owner; });
  auto h = std::make_shared<Handler>();
  h->owner = owner;
  h->fn = std::move(handler);
  h->stage = stage;
  _handlers.push_back(h);
  return Connection(std::weak_ptr<detail::SlotBase>(h));
}

bool Gui::run_handlers(InputStage stage, const InputEvent& event) {
  // Works on a copy of shared pointers, so a handler may add or disconnect handlers while it runs
  // without disturbing this loop.
  std::vector<std::shared_ptr<Handler>> live;
  for (const auto& h : _handlers)
    if (h->connected && h->stage == stage && h->owner && h->owner->is_inside_tree()) live.push_back(h);
  if (live.empty()) return false;
  // The tree walk is needed just for ordering, so a single handler skips it.
  if (live.size() > 1) {
    std::vector<Node*> order;
    preorder(&_tree.root(), order);
    std::unordered_map<const Node*, size_t> index;
    for (size_t i = 0; i < order.size(); ++i) index[order[i]] = i;
    // Nodes later in pre-order come first, so children are asked before their parents and later
    // siblings before earlier ones. The stable sort keeps registration order among handlers of one
    // owner.
    std::stable_sort(live.begin(), live.end(),
                     [&](const auto& a, const auto& b) { return index[a->owner.get()] > index[b->owner.get()]; });
  }
  // Connection and owner are tested again, since a handler that ran earlier in this loop may have
  // disconnected another or freed its owner.
  for (const auto& h : live)
    if (h->connected && h->owner && h->fn(event)) return true;
  return false;
}

// Offers the event to the target and then to its ancestors until one consumes it. With
// bubble_pointer set, a STOP control ends the climb and the event counts as consumed even if its
// gui_input returned false. Without it, mouse filters are ignored and every parent control may be
// asked. The filter is read before gui_input, since the control may be gone afterwards.
bool Gui::deliver(Control* target, const InputEvent& event, bool bubble_pointer) {
  for (NodeRef<Control> ref = target; ref;) {
    Control* c = ref.get();
    // Each control gets its own copy, converted from the original screen position, so local
    // coordinates do not pile up along the climb.
    InputEvent local = event;
    if (event.is_pointer() || event.type == InputEventType::MOUSE_WHEEL)
      local.position = c->screen_to_local(event.position);
    // The wheel is never stopped by a control that does not use it, so lists of
    // buttons still scroll.
    const bool was_stop = c->mouse_filter() == MouseFilter::STOP && event.type != InputEventType::MOUSE_WHEEL;
    if (c->gui_input(local)) return true;
    if (!ref) return true;  // the control went away while handling it
    if (bubble_pointer && was_stop) return true;
    Control* up = c->parent_control();
    if (!up) break;
    if (bubble_pointer) {
      // Pointer events climb only through controls that let them pass.
      while (up && up->mouse_filter() == MouseFilter::IGNORE) up = up->parent_control();
      if (!up) break;
    }
    ref = up;
  }
  return false;
}

bool Gui::route_pointer(const InputEvent& event) {
  const Vec2 p = event.position;
  switch (event.type) {
    case InputEventType::MOUSE_MOTION: {
      // During a drag, motion goes to the control under the pointer rather than to a captured one,
      // so drop targets can react. It counts as consumed whatever they answer.
      if (_dragging) {
        place_preview();
        update_hover(p);
        update_drag_target(p);
        if (Control* h = hovered()) deliver(h, event, true);
        return true;
      }
      // While a button is held, motion goes to the control that was pressed, even when the pointer
      // has left it. Hover is not updated on this path, so it stays frozen until the capture ends.
      if (Control* cap = mouse_capture()) {
        const bool consumed = deliver(cap, event, true);
        const uint32_t left = mouse_button_bit(MouseButton::LEFT);
        if (_press_source && !_drag_attempted && (_capture_buttons & left) &&
            (p - _press_position).length() >= drag_threshold) {
          // Set before asking, so one press asks for drag data at most once, even if no control
          // offers any. The next left press resets it.
          _drag_attempted = true;
          // Climbs from the pressed control until one gives data or a STOP control ends the
          // search. The reference is tested again after the call because get_drag_data may free
          // the control.
          for (NodeRef<Control> c = _press_source.get(); c; c = c->parent_control()) {
            // Asked at the place of the press, not at the present pointer, which has already moved
            // by at least drag_threshold and may be over another item.
            Variant data = c->get_drag_data(c->screen_to_local(_press_position));
            if (!data.is_null()) {
              start_drag(c.get(), std::move(data), nullptr);
              return true;
            }
            if (!c || c->mouse_filter() == MouseFilter::STOP) break;
          }
        }
        // Delivery may have ended the capture, for instance through control_exiting, and then the
        // cursor is left as it is.
        if (mouse_capture()) set_cursor(cap->cursor_shape_at(cap->screen_to_local(p)));
        return consumed;
      }
      update_hover(p);
      Control* h = hovered();
      return h ? deliver(h, event, true) : false;
    }
    case InputEventType::MOUSE_BUTTON: {
      const uint32_t bit = mouse_button_bit(static_cast<MouseButton>(event.button));
      const bool left = event.button == static_cast<int>(MouseButton::LEFT);
      if (_dragging && left) {
        // A drag ends where the button goes up; a forced drag (from code) drops on the next press.
        finish_drag(p, true);
        return true;
      }
      if (event.pressed) {
        // A second button pressed during a capture goes to the control that holds it, not to what
        // is under the pointer now.
        Control* target = mouse_capture();
        if (!target) {
          target = control_at(p);
          _capture = target;
          if (target) update_hover(p);
        }
        // Recorded even when nothing is under the pointer, so the tooltip stays away until the
        // button is released.
        _capture_buttons |= bit;
        if (!target) return false;
        if (left) {
          _press_source = target;
          _press_position = p;
          _drag_attempted = false;
          // Focus moves before the press is delivered, so the control handles it as the focus
          // owner. Pressing a control that takes no focus leaves the present focus alone.
          if (target->focus_mode() != FocusMode::NONE && target->is_visible_in_tree()) {
            _focus_visible = false;
            set_focus(target);
          }
        }
        return deliver(target, event, true);
      }
      Control* target = mouse_capture();
      _capture_buttons &= ~bit;
      if (left) _press_source.reset();
      if (!target) {
        Control* under = control_at(p);
        return under ? deliver(under, event, true) : false;
      }
      const bool consumed = deliver(target, event, true);
      // The capture lasts until the last button is up. With left and right both held, releasing
      // left leaves the right bit set, so the control keeps receiving motion.
      if (_capture_buttons == 0) {
        _capture.reset();
        // Hover was frozen during the capture, so it catches up with the control that is really
        // under the pointer.
        update_hover(p);
      }
      return consumed;
    }
    case InputEventType::MOUSE_WHEEL:
    case InputEventType::SCREEN_TOUCH:
    case InputEventType::SCREEN_DRAG: {
      // Wheel and touch events go by position alone and take no notice of a mouse capture.
      Control* under = control_at(p);
      return under ? deliver(under, event, true) : false;
    }
    default:
      return false;
  }
}

bool Gui::route_focus(const InputEvent& event) {
  // A scope opened or closed since the last frame must settle first, or this key would go to a
  // control outside the scope.
  sync_focus_scopes();
  if (Control* f = focus_owner()) {
    // A control can be hidden while it has focus; it then loses focus here instead of receiving
    // keys the user cannot see it handle.
    if (!f->is_visible_in_tree()) {
      release_focus();
    } else if (deliver(f, event, false)) {
      return true;
    }
  }
  // Typed text is not matched against navigation actions, even when the focused control left it
  // unused.
  if (event.type == InputEventType::TEXT || event.type == InputEventType::TEXT_EDITING) return false;
  return navigate(event);
}

bool Gui::navigate(const InputEvent& event) {
  // Keys and pads move an existing focus but do not create one; without an owner the event goes on
  // to the unhandled stage.
  if (!focus_owner()) return false;
  const ActionMap& map = actions();
  // The result is dropped on purpose: a navigation key counts as consumed even when there is
  // nowhere to go, so it does not leak to unhandled handlers at the end of a list.
  auto moved = [this](bool ok) {
    (void)ok;
    _focus_visible = true;
    return true;
  };
  if (map.is_action_pressed(event, "ui_focus_next", true, true)) return moved(focus_next());
  if (map.is_action_pressed(event, "ui_focus_prev", true, true)) return moved(focus_previous());
  static const std::pair<const char*, Side> DIRECTIONS[] = {
      {"ui_left", SIDE_LEFT}, {"ui_up", SIDE_TOP}, {"ui_right", SIDE_RIGHT}, {"ui_down", SIDE_BOTTOM}};
  if (event.type == InputEventType::PAD_BUTTON || event.type == InputEventType::PAD_AXIS) {
    // A stick reports every small change past the dead zone; only the push counts.
    bool consumed = false;
    // Each direction sees the event, even after one consumed it, because each has to add the
    // source to or remove it from its own held list.
    for (const auto& [action, side] : DIRECTIONS) consumed = navigate_pad(event, side, action) || consumed;
    return consumed;
  }
  for (const auto& [action, side] : DIRECTIONS)
    if (map.is_action_pressed(event, action, true)) return moved(move_focus(side));
  return false;
}

namespace {

// One physical input: the device, the kind of event and the button or axis. Each
// direction keeps its own list, so an axis stands for its one way there.
uint64_t pad_source(const InputEvent& e) {
  // The code fills the low 16 bits, the device number plus one starts at bit 16 and the event type
  // at bit 48. Button 3 on device 0 gives 65536 + 3 = 65539 below the type; adding one maps device
  // -1 to 0.
  const uint64_t code = static_cast<uint64_t>(e.type == InputEventType::PAD_AXIS ? e.axis : e.button);
  return (static_cast<uint64_t>(e.type) << 48) | (static_cast<uint64_t>(static_cast<uint32_t>(e.device + 1)) << 16) |
         code;
}

}  // namespace

bool Gui::navigate_pad(const InputEvent& event, Side side, const char* action) {
  const ActionMatch m = actions().match(event, action);
  if (!m.matches) return false;
  PadDirection& dir = _pad_directions[side];
  const uint64_t source = pad_source(event);
  const auto it = std::find(dir.held.begin(), dir.held.end(), source);
  // Letting go removes this source. It is reported as not consumed, so the release still reaches
  // the unhandled handlers.
  if (!m.pressed) {
    if (it != dir.held.end()) dir.held.erase(it);
    return false;
  }
  if (it != dir.held.end()) return true;  // still held: the repeat timer moves it
  const bool first = dir.held.empty();
  dir.held.push_back(source);
  // A second source pushing the same way, such as a stick on top of a held button, joins the list
  // without another move; repeating goes on until the last one is released.
  if (!first) return true;
  dir.until_repeat = nav_repeat_delay;
  move_focus(side);
  _focus_visible = true;
  return true;
}

void Gui::repeat_pad_moves(double delta) {
  for (int side = 0; side < 4; ++side) {
    PadDirection& dir = _pad_directions[side];
    // The timer stands still while nothing has focus and goes on from the same value once
    // something does.
    if (dir.held.empty() || !focus_owner()) continue;
    dir.until_repeat -= delta;
    // A rate of zero or less gives an infinite interval, so a held direction moves once more after
    // the first delay and then stops.
    const double interval = nav_repeat_rate > 0 ? 1.0 / nav_repeat_rate : std::numeric_limits<double>::infinity();
    // A long frame repeats at most once, so a hitch never flings focus across a list.
    if (dir.until_repeat <= 0) {
      // The overshoot is carried over to keep the rate even. With an interval of 0.1, a timer at
      // -0.03 restarts at 0.07; after a hitch at -0.5 the sum is clamped to 0 and the next line
      // restarts it at the full 0.1.
      dir.until_repeat = std::max(dir.until_repeat + interval, 0.0);
      if (dir.until_repeat <= 0) dir.until_repeat = interval;
      move_focus(static_cast<Side>(side));
      _focus_visible = true;
    }
  }
}

// ---- Focus ----

void Gui::set_focus(Control* control) {
  // A scope that was just shown learns where focus was before it took it.
  if (!_syncing_scopes) sync_focus_scopes();
  if (control == focus_owner()) return;
  NodeRef<Control> old = _focus;
  // Switched before either notice, so a callback that asks for the focus owner gets the new one.
  // Both ends are references, since the exit callback may free a control.
  _focus = control;
  if (Control* o = old.get()) o->notify_focus_exit();
  if (Control* n = _focus.get()) n->notify_focus_enter();
  focus_changed.emit(_focus.get());
}

void Gui::release_focus() { set_focus(nullptr); }

// Lists the controls that Tab and direction moves can reach, in tree order. An open focus scope
// becomes the root of the walk, which is what keeps focus inside it.
std::vector<Control*> Gui::focusable_in_order() const {
  Control* scope = active_focus_scope();
  std::vector<Node*> all;
  preorder(scope ? static_cast<Node*>(scope) : &const_cast<SceneTree&>(_tree).root(), all);
  std::vector<Control*> out;
  for (Node* n : all)
    if (auto* c = dynamic_cast<Control*>(n); c && c->can_take_focus(true)) out.push_back(c);
  return out;
}

Control* Gui::active_focus_scope() const {
  // A node that leaves the tree changes its order, so the kept pointer is never stale.
  if (_scope_order_version == _tree.order_version() && _scope_canvas_version == _tree.canvas_version())
    return _active_scope;
  // Topmost as drawn: the higher layer, then the higher z, then the later node.
  Control* best = nullptr;
  int best_layer = 0, best_z = 0;
  visit_preorder(&const_cast<SceneTree&>(_tree).root(), [&](Node* n) {
    auto* c = dynamic_cast<Control*>(n);
    if (!c || !c->focus_scope() || !c->is_visible_in_tree()) return;
    const CanvasLayer* layer = c->canvas_layer();
    const int l = layer ? layer->layer() : 0;
    const int z = c->effective_z_index();
    // The >= on z lets the later node win a tie, as it is drawn on top. A scope on layer 1 with z
    // 0 beats one on layer 0 with z 5.
    if (!best || l > best_layer || (l == best_layer && z >= best_z)) {
      best = c;
      best_layer = l;
      best_z = z;
    }
  });
  // A null result is kept as well, so a tree without scopes is not walked again until one of the
  // versions changes.
  _active_scope = best;
  _scope_order_version = _tree.order_version();
  _scope_canvas_version = _tree.canvas_version();
  return best;
}

void Gui::sync_focus_scopes() {
  // set_focus calls back into this function, so the flag breaks the recursion.
  if (_syncing_scopes) return;
  _syncing_scopes = true;
  // Closed scopes first, innermost first, each handing focus back.
  while (!_scopes.empty()) {
    Control* scope = _scopes.back().scope.get();
    if (scope && scope->is_visible_in_tree()) break;
    NodeRef<Control> previous = _scopes.back().previous;
    _scopes.pop_back();
    Control* f = focus_owner();
    // Focus is handed back only if it is missing, hidden or still inside the closed scope. If it
    // has moved elsewhere meanwhile, it stays there.
    if (!f || !f->is_visible_in_tree() || (scope && inside(scope, f))) {
      Control* p = previous.get();
      set_focus(p && p->can_take_focus(false) ? p : nullptr);
    }
  }
  Control* active = active_focus_scope();
  const bool known =
      std::any_of(_scopes.begin(), _scopes.end(), [&](const FocusScope& s) { return s.scope == active; });
  if (active && !known) {
    // Remembers the focus from before the scope took it, which is what closing the scope gives
    // back.
    _scopes.push_back({active, _focus});
    if (Control* f = focus_owner(); !f || !inside(active, f)) {
      // The walk starts at the new scope, since it is now the active one. With nothing focusable
      // inside, focus is cleared rather than left on a control outside.
      const auto inner = focusable_in_order();
      set_focus(inner.empty() ? nullptr : inner.front());
    }
  }
  _syncing_scopes = false;
}

void Gui::close_scopes_inside(const Control* leaving) {
  // A freed scope closes now, before its controls go: the focus inside it returns.
  for (size_t i = _scopes.size(); i-- > 0;) {
    // Going from the back keeps the remaining indices valid after an erase and closes inner scopes
    // before outer ones.
    Control* scope = _scopes[i].scope.get();
    if (!scope || !inside(leaving, scope)) continue;
    NodeRef<Control> previous = _scopes[i].previous;
    _scopes.erase(_scopes.begin() + static_cast<std::ptrdiff_t>(i));
    Control* f = focus_owner();
    if (!f || inside(scope, f)) {
      Control* p = previous.get();
      // The leaving scope may still look open to a sync, so set_focus is kept from running one in
      // the middle of the removal.
      _syncing_scopes = true;
      // The remembered control may itself be in the leaving branch, in which case focus is
      // cleared.
      set_focus(p && !inside(leaving, p) && p->can_take_focus(false) ? p : nullptr);
      _syncing_scopes = false;
    }
  }
}

Control* Gui::find_neighbor(Control* from, Side direction) const {
  if (!from) return nullptr;
  // Explicit neighbours first: a neighbour that cannot take focus passes the
  // move on to its own neighbour that way.
  Control* at = from;
  // The limit of 32 hops ends chains that loop among controls unable to take focus.
  for (int hops = 0; hops < 32 && !at->focus_neighbor(direction).empty(); ++hops) {
    auto* next = dynamic_cast<Control*>(at->get_node(at->focus_neighbor(direction)));
    if (!next) return nullptr;
    // An explicit neighbour outside the active scope blocks the move instead of letting focus
    // escape.
    if (Control* scope = active_focus_scope(); scope && !inside(scope, next)) return nullptr;
    if (next == from || next->can_take_focus(true)) return next;
    at = next;
  }
  // A chain was followed but ended at a control that cannot take focus. The explicit setting still
  // rules, so there is no search by position.
  if (at != from) return nullptr;
  // Otherwise the nearest control that way, by the gap between the rectangles
  // along the move, with sideways offset weighing double.
  const Vec2 dir = direction_of(direction);
  const Rect2 r = from->screen_rect();
  Control* best = nullptr;
  double best_score = std::numeric_limits<double>::infinity();
  double best_dist = best_score;
  for (Control* c : focusable_in_order()) {
    if (c == from) continue;
    const Rect2 o = c->screen_rect();
    const Vec2 d = o.center() - r.center();
    // The candidate's centre must lie that way, which also drops controls centred on the same
    // spot.
    if (d.dot(dir) <= 0) continue;
    const bool horizontal = dir.x != 0;
    // The candidate must start beyond the source's middle, so rows and columns stay apart.
    if (horizontal ? (dir.x > 0 ? o.end().x <= r.center().x : o.position.x >= r.center().x)
                   : (dir.y > 0 ? o.end().y <= r.center().y : o.position.y >= r.center().y))
      continue;
    const double along = horizontal ? span_gap(r.position.x, r.end().x, o.position.x, o.end().x)
                                    : span_gap(r.position.y, r.end().y, o.position.y, o.end().y);
    const double side = horizontal ? span_gap(r.position.y, r.end().y, o.position.y, o.end().y)
                                   : span_gap(r.position.x, r.end().x, o.position.x, o.end().x);
    // For a move down, a control 30 below with no sideways gap scores 30, while one 10 below but
    // 15 to the side scores 10 + 2 * 15 = 40, so the first wins. Equal scores are decided by the
    // distance between centres.
    const double score = along + 2 * side;
    const double dist = d.length();
    if (score < best_score || (score == best_score && dist < best_dist)) {
      best = c;
      best_score = score;
      best_dist = dist;
    }
  }
  return best;
}

Control* Gui::find_next(Control* from, bool forward) const {
  if (from) {
    const std::string& path = forward ? from->focus_next() : from->focus_previous();
    if (!path.empty())
      if (auto* c = dynamic_cast<Control*>(from->get_node(path)); c && c->can_take_focus(true)) {
        Control* scope = active_focus_scope();
        if (!scope || inside(scope, c)) return c;
      }
  }
  const auto order = focusable_in_order();
  if (order.empty()) return nullptr;
  auto it = std::find(order.begin(), order.end(), from);
  // With no starting control, or one that is not in the list, forward begins at the first entry
  // and backward at the last.
  if (it == order.end()) return forward ? order.front() : order.back();
  const size_t i = static_cast<size_t>(it - order.begin());
  const size_t n = order.size();
  // Wraps at both ends. Adding n first keeps the unsigned index from going below zero: with n = 3,
  // going back from 0 gives (0 + 3 - 1) % 3 = 2.
  return order[forward ? (i + 1) % n : (i + n - 1) % n];
}

bool Gui::move_focus(Side direction) {
  // Without a focus owner this finds nothing, unlike focus_next and focus_previous, which then
  // start at an end of the list.
  Control* next = find_neighbor(focus_owner(), direction);
  if (!next || next == focus_owner()) return false;
  set_focus(next);
  return true;
}

bool Gui::focus_next() {
  Control* next = find_next(focus_owner(), true);
  // A lone focusable control wraps round to itself, which counts as no move.
  if (!next || next == focus_owner()) return false;
  set_focus(next);
  return true;
}

bool Gui::focus_previous() {
  Control* next = find_next(focus_owner(), false);
  if (!next || next == focus_owner()) return false;
  set_focus(next);
  return true;
}

// ---- Pointer ----

void Gui::refresh_layout() {
  std::vector<Node*> all;
  preorder(&_tree.root(), all);
  for (Node* n : all)
    if (auto* c = dynamic_cast<Control*>(n); c && !c->parent_control()) c->update_layout();
}

// Returns the visible controls in picking order, rebuilt when the tree's order or canvas version
// changes. The reference leads to a kept list that a later call may rewrite.
const std::vector<Control*>& Gui::controls_topmost_first() const {
  if (_pick_order_version == _tree.order_version() && _pick_canvas_version == _tree.canvas_version())
    return _pick_order;
  std::vector<Node*> all;
  preorder(&const_cast<SceneTree&>(_tree).root(), all);
  struct Entry {
    Control* c;
    int layer, z;
    size_t order;
  };
  std::vector<Entry> list;
  for (size_t i = 0; i < all.size(); ++i) {
    auto* c = node_cast<Control>(all[i]);
    if (!c || !c->is_visible_in_tree()) continue;
    const CanvasLayer* layer = c->canvas_layer();
    list.push_back({c, layer ? layer->layer() : 0, c->effective_z_index(), i});
  }
  // Layer decides first, then z, then tree order, the same ranking active_focus_scope uses. The
  // order index is unique, so no two entries tie.
  std::stable_sort(list.begin(), list.end(), [](const Entry& a, const Entry& b) {
    if (a.layer != b.layer) return a.layer > b.layer;
    if (a.z != b.z) return a.z > b.z;
    return a.order > b.order;
  });
  _pick_order.clear();
  for (const auto& e : list) _pick_order.push_back(e.c);
  _pick_order_version = _tree.order_version();
  _pick_canvas_version = _tree.canvas_version();
  return _pick_order;
}

Control* Gui::control_at(Vec2 p) const {
  // A copy: a hit test may change the tree and with it the kept order.
  const std::vector<Control*> order = controls_topmost_first();
  for (Control* c : order) {
    if (c->mouse_filter() == MouseFilter::IGNORE) continue;
    if (_preview && inside(_preview.get(), c)) continue;
    bool clipped = false;
    // A control can reach beyond a clipping ancestor, and the part cut off must not catch the
    // pointer. Each clipping ancestor is tested in its own local space.
    for (Control* a = c->parent_control(); a && !clipped; a = a->parent_control())
      if (a->clip_contents() && !Rect2({}, a->size()).has_point(a->screen_to_local(p))) clipped = true;
    if (clipped) continue;
    if (c->has_point(c->screen_to_local(p))) return c;
  }
  return nullptr;
}

void Gui::update_hover(Vec2 p) {
  Control* now = control_at(p);
  if (now != hovered()) {
    // The old control is kept by reference and _hovered is switched first, so callbacks see the
    // new hover and may free either control.
    NodeRef<Control> old = _hovered;
    _hovered = now;
    if (Control* o = old.get()) o->notify_mouse_exit();
    if (Control* n = _hovered.get()) n->notify_mouse_enter();
  }
  // During a drag the cursor shows whether a drop is possible, and update_drag_target sets it.
  if (!_dragging) {
    Control* h = hovered();
    set_cursor(h ? h->cursor_shape_at(h->screen_to_local(p)) : CursorShape::ARROW);
  }
}

void Gui::update_tooltip(double delta) {
  if (_dragging || _capture_buttons != 0) {
    // A held button keeps the pointer on its control: nothing shows until it is up.
    hide_tooltip();
    return;
  }
  // Compares tooltip owners, not hovered controls, so moving between children that share an
  // owner's tooltip neither hides it nor restarts the delay.
  Control* source = tooltip_owner(hovered());
  if (source != _tooltip_source.get()) {
    hide_tooltip();
    _tooltip_source = source;
    _tooltip_rest = 0;
    _tooltip_suppressed = false;
  }
  if (!source || _tooltip || _tooltip_suppressed) return;
  _tooltip_rest += delta;
  if (_tooltip_rest >= tooltip_delay) show_tooltip(source);
}

void Gui::show_tooltip(Control* source) {
  Node* layer = _tooltip_layer.get();
  // The layer is made for the first tooltip and reused by later ones; it is made again if the tree
  // has freed it.
  if (!layer) {
    auto l = std::make_unique<CanvasLayer>();
    l->set_name("TooltipLayer");
    l->set_layer(TOOLTIP_LAYER);
    layer = _tree.root().add_child(std::move(l));
    _tooltip_layer = layer;
  }
  auto panel = std::make_unique<PanelContainer>();
  panel->set_name("Tooltip");
  panel->set_theme_type_variation("TooltipPanel");
  // The panel must never become what the pointer is over, or it would hide itself.
  panel->set_mouse_filter(MouseFilter::IGNORE);
  auto* label = panel->make_child<Label>();
  label->set_theme_type_variation("TooltipLabel");
  label->set_mouse_filter(MouseFilter::IGNORE);
  // The text has already gone through tr() below, so the label must not translate the result a
  // second time.
  label->set_auto_translate(false);
  // Themes belong to the source's branch: the panel reads them through the source.
  for (Control* c = source; c; c = c->parent_control())
    if (c->theme()) {
      panel->set_theme(c->theme());
      break;
    }
  const std::string text = tr(source->tooltip_text());
  // Read after the theme is set on the panel, since font and size depend on it and the wrap has to
  // be measured with what the label will draw.
  const std::string font = label->get_theme_font();
  const int size = label->get_theme_font_size();
  std::string wrapped;
  for (const std::string& line : text_measurer().wrap(font, size, text, tooltip_max_width)) {
    if (!wrapped.empty()) wrapped += '\n';
    wrapped += line;
  }
  label->set_text(wrapped);
  Control* raw = layer->add_child(std::move(panel));
  raw->reset_size();
  // Beside the pointer, moved back inside the viewport where it would stick out;
  // above the pointer when there is no room below.
  const Vec2 view = _tree.viewport_size();
  const Vec2 s = raw->size();
  // In an 800 by 600 view with a 120 by 40 panel and the pointer at (750, 590), x becomes 800 -
  // 120 = 680 and y flips above the pointer to 590 - 40 - 2 = 548.
  Vec2 at = _mouse + Vec2(TOOLTIP_OFFSET_X, TOOLTIP_OFFSET_Y);
  if (at.x + s.x > view.x) at.x = view.x - s.x;
  if (at.y + s.y > view.y) at.y = _mouse.y - s.y - 2;
  at.x = std::max(0.0, at.x);
  // The lower bound is applied last, so a panel taller than the viewport shows its top and is cut
  // off at the bottom.
  at.y = std::max(0.0, std::min(at.y, view.y - s.y));
  raw->set_position({std::floor(at.x), std::floor(at.y)});
  _tooltip = raw;
}

void Gui::hide_tooltip() {
  Control* t = _tooltip.get();
  // Cleared before the removal, so code that runs during it already finds no tooltip.
  _tooltip.reset();
  if (t && t->parent()) t->parent()->remove_child(t);
}

// Drops the state that points into a branch on its way out of the tree. The inside() tests need
// that branch's parent links still in place.
void Gui::control_exiting(Control* control) {
  if (Control* src = _tooltip_source.get(); src && inside(control, src)) {
    // The tree is taking nodes out right now: the panel goes at the end of the frame.
    if (Control* t = _tooltip.get(); t && !inside(control, t)) t->queue_free();
    _tooltip.reset();
    _tooltip_source.reset();
  }
  // Scopes close before the plain focus check, so focus can return to where it was before the
  // scope opened instead of just being cleared.
  if (!_scopes.empty()) close_scopes_inside(control);
  if (Control* f = focus_owner(); f && inside(control, f)) set_focus(nullptr);
  if (Control* h = hovered(); h && inside(control, h)) {
    _hovered.reset();
    h->notify_mouse_exit();
  }
  if (Control* c = mouse_capture(); c && inside(control, c)) {
    // The capture ends without a release event, unlike in cancel_mouse_press, because the control
    // is already leaving.
    _capture.reset();
    _capture_buttons = 0;
  }
  if (Control* s = _press_source.get(); s && inside(control, s)) _press_source.reset();
}

// ---- Drag and drop ----

void Gui::set_drag_preview(std::unique_ptr<Control> preview) {
  // The old preview goes first, so passing null is simply the way to remove it.
  if (Control* old = _preview.get(); old && old->parent()) old->parent()->remove_child(old);
  _preview.reset();
  if (!preview) return;
  Node* layer = _preview_layer.get();
  if (!layer) {
    auto l = std::make_unique<CanvasLayer>();
    l->set_name("DragPreviewLayer");
    l->set_layer(PREVIEW_LAYER);
    layer = _tree.root().add_child(std::move(l));
    _preview_layer = layer;
  }
  // The preview never stands between the pointer and the drop targets.
  std::vector<Node*> nodes;
  preorder(preview.get(), nodes);
  for (Node* n : nodes)
    if (auto* c = dynamic_cast<Control*>(n)) c->set_mouse_filter(MouseFilter::IGNORE);
  Control* raw = layer->add_child(std::move(preview));
  // The position the preview arrives with is its offset from the pointer. One placed at (-16, -16)
  // is drawn at (184, 84) when the pointer is at (200, 100).
  raw->set_meta("drag_offset", Dict::array({raw->position().x, raw->position().y}));
  _preview = raw;
  place_preview();
}

void Gui::place_preview() {
  Control* p = _preview.get();
  if (!p) return;
  const Dict& off = p->get_meta("drag_offset");
  const Vec2 offset{to_real(off.is_array() && off.size() == 2 ? off[0] : Dict()),
                    to_real(off.is_array() && off.size() == 2 ? off[1] : Dict())};
  p->set_position(_mouse + offset);
}

void Gui::start_drag(Control* source, Variant data, std::unique_ptr<Control> preview) {
  // A running drag ends without a drop before the new data is checked, so null data still cancels
  // it.
  if (_dragging) cancel_drag();
  if (data.is_null()) return;
  _dragging = true;
  _drag_data = std::move(data);
  _drag_source = source;
  // Passing no preview leaves alone one that get_drag_data has already set through
  // set_drag_preview.
  if (preview) set_drag_preview(std::move(preview));
  // The press that started the drag no longer belongs to the source.
  cancel_mouse_press();
  drag_started.emit(_drag_data);
  // Hover and drop target are worked out at once, so the cursor is right before the pointer moves
  // again.
  update_hover(_mouse);
  update_drag_target(_mouse);
}

void Gui::cancel_mouse_press() {
  _press_source.reset();
  Control* cap = mouse_capture();
  if (!cap) return;
  InputEvent up = InputEvent::mouse_button(MouseButton::LEFT, false, _mouse);
  // Lets the control tell this made-up release from a real one, so it can reset its pressed look
  // without acting as if clicked.
  up.canceled = true;
  // Cleared before delivery, so the control's handler already finds the capture gone.
  _capture.reset();
  _capture_buttons = 0;
  deliver(cap, up, false);
}

// Climbs from the control under the pointer until one accepts the data. A refusal is passed to the
// parent only through a PASS filter, the same rule finish_drag uses, so the cursor agrees with
// where a drop would land.
void Gui::update_drag_target(Vec2 p) {
  _can_drop_here = false;
  for (NodeRef<Control> c = control_at(p); c; c = c->parent_control()) {
    if (c->can_drop_data(c->screen_to_local(p), _drag_data)) {
      _can_drop_here = true;
      break;
    }
    if (!c || c->mouse_filter() != MouseFilter::PASS) break;
  }
  set_cursor(_can_drop_here ? CursorShape::CAN_DROP : CursorShape::FORBIDDEN);
}

void Gui::finish_drag(Vec2 p, bool drop) {
  if (!_dragging) return;
  bool dropped = false;
  // The drop may open screens or start another drag: the state is cleared first.
  const Variant data = std::move(_drag_data);
  _dragging = false;
  _drag_data = Variant();
  if (drop) {
    for (NodeRef<Control> c = control_at(p); c; c = c->parent_control()) {
      const Vec2 local = c->screen_to_local(p);
      // Asked again at the moment of the drop, because the answer may have changed since the last
      // motion.
      if (c->can_drop_data(local, data)) {
        c->drop_data(local, data);
        dropped = true;
        break;
      }
      if (!c || c->mouse_filter() != MouseFilter::PASS) break;
    }
  }
  set_drag_preview(nullptr);
  _drag_source.reset();
  std::vector<Node*> all;
  preorder(&_tree.root(), all);
  // References, because notify_drag_end on one control may free others later in the list.
  std::vector<NodeRef<Control>> controls;
  for (Node* n : all)
    if (auto* c = dynamic_cast<Control*>(n)) controls.emplace_back(c);
  for (auto& c : controls)
    if (c) c->notify_drag_end(dropped);
  drag_ended.emit(dropped);
  // The drag flag is down by now, so this also brings back the hovered control's own cursor.
  update_hover(p);
}

// Controls are still told that the drag ended, with false for the drop.
void Gui::cancel_drag() { finish_drag(_mouse, false); }

// ---- Pointer shape ----

void Gui::set_cursor(CursorShape shape) {
  // The signal goes out on a real change only, though this runs on nearly every pointer move.
  if (shape == _cursor) return;
  _cursor = shape;
  cursor_shape_changed.emit(shape);
}

void Gui::set_custom_cursor(CursorShape shape, std::string image, Vec2 hotspot) {
  _custom_cursors[shape] = CustomCursor{std::move(image), hotspot};
  cursor_changed.emit();
}

void Gui::clear_custom_cursor(CursorShape shape) {
  // erase returns how many entries it removed, so clearing a shape without a custom picture sends
  // no signal.
  if (_custom_cursors.erase(shape)) cursor_changed.emit();
}

// Null means the shape has no custom picture. The pointer leads into the stored entry, so it must
// not be kept past clear_custom_cursor for that shape.
const CustomCursor* Gui::custom_cursor(CursorShape shape) const {
  auto it = _custom_cursors.find(shape);
  return it == _custom_cursors.end() ? nullptr : &it->second;
}

void Gui::set_cursor_visible(bool on) {
  if (on == _cursor_visible) return;
  _cursor_visible = on;
  cursor_changed.emit();
}

}  // namespace kelvari
