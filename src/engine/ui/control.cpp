/*
 * Gives interface elements their rectangle, minimum size, input, focus, theme values and clipping.
 * Setters for position, size, anchors and offsets store offsets and then run update_layout, which
 * derives the rectangle and passes it to apply_rect; a changed size goes on to the child controls.
 * A changed minimum size drops the cached minimums up the tree before anything is laid out, and a
 * container parent is told so that it can queue its own layout. Public geometry reads settle
 * queued layouts first, while code that runs inside a layout reads the raw fields. Theme values
 * are searched from the control outwards to the engine's defaults.
 */
#include "engine/ui/control.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "engine/render/canvas.h"
#include "engine/scene/scene_tree.h"
#include "engine/ui/container.h"
#include "engine/ui/gui.h"
#include "engine/ui/scene_theme.h"

namespace kelvari {

// Derives from SlotBase so that a Connection can refer to it like a signal slot; its connected
// flag is what gui_input tests before calling fn.
struct Control::InputHook : detail::SlotBase {
  std::function<bool(const InputEvent&)> fn;
};

const NodeClass& Control::static_class() {
  static const NodeClass cls = NodeClass::define<Control>("Control", [](NodeClass& c) {
    c.property<Control>("position", &Control::position, &Control::set_position);
    c.property<Control>("size", &Control::size, &Control::set_size);
    c.property<Control>("custom_minimum_size", &Control::custom_minimum_size, &Control::set_custom_minimum_size);
    c.property<Control>("pivot_offset", &Control::pivot_offset, &Control::set_pivot_offset);
    c.property<Control>("scale", &Control::scale, &Control::set_scale);
    c.property<Control>("rotation", &Control::rotation, &Control::set_rotation);
    // The index is cast to Side, so these names must stand in the order of Side's values. The
    // lambdas capture side by value because they outlive the loop.
    const char* sides[4] = {"left", "top", "right", "bottom"};
    for (int i = 0; i < 4; ++i) {
      const Side side = static_cast<Side>(i);
      c.property<Control>(
          std::string("anchor_") + sides[i], [side](const Control& n) { return n.anchor(side); },
          [side](Control& n, double v) { n.set_anchor(side, v); });
      c.property<Control>(
          std::string("offset_") + sides[i], [side](const Control& n) { return n.offset(side); },
          [side](Control& n, double v) { n.set_offset(side, v); });
      c.property<Control>(
          std::string("focus_neighbor_") + sides[i], [side](const Control& n) { return n.focus_neighbor(side); },
          [side](Control& n, const std::string& v) { n.set_focus_neighbor(side, v); });
    }
    // The preset is not stored, so reading the property gives 0 whatever was set. Setting it
    // computes offsets once from the size and parent area of that moment, so the order in which it
    // and "size" are set matters.
    c.property<Control>(
        "layout_preset", [](const Control&) { return 0; },
        [](Control& n, int v) { n.set_anchors_and_offsets_preset(static_cast<LayoutPreset>(v)); });
    // Labels belong to the property registered just before them and follow the order of
    // LayoutPreset, since the setter casts the number back. A new preset needs its label at the
    // same index.
    c.names({"top_left", "top_right", "bottom_left", "bottom_right", "center", "full_rect", "top_wide", "bottom_wide",
             "center_top", "center_bottom"});
    c.property<Control>("size_flags_horizontal", &Control::h_size_flags, &Control::set_h_size_flags);
    c.property<Control>("size_flags_vertical", &Control::v_size_flags, &Control::set_v_size_flags);
    c.property<Control>("size_flags_stretch_ratio", &Control::stretch_ratio, &Control::set_stretch_ratio);
    c.property<Control>("clip_contents", &Control::clip_contents, &Control::set_clip_contents);
    c.property<Control>("mouse_filter", &Control::mouse_filter, &Control::set_mouse_filter);
    c.names({"stop", "pass", "ignore"});
    c.property<Control>("focus_mode", &Control::focus_mode, &Control::set_focus_mode);
    c.names({"none", "click", "all"});
    c.property<Control>("focus_scope", &Control::focus_scope, &Control::set_focus_scope);
    c.property<Control>("mouse_default_cursor_shape", &Control::default_cursor_shape,
                        &Control::set_default_cursor_shape);
    c.names({"arrow", "ibeam", "pointing_hand", "cross", "wait", "busy", "drag", "can_drop", "forbidden", "move"});
    c.property<Control>("focus_next", &Control::focus_next, &Control::set_focus_next);
    c.property<Control>("focus_previous", &Control::focus_previous, &Control::set_focus_previous);
    c.property<Control>("tooltip_text", &Control::tooltip_text, &Control::set_tooltip_text);
    c.property<Control>("theme_type_variation", &Control::theme_type_variation, &Control::set_theme_type_variation);
    c.method<Control>("grab_focus", &Control::grab_focus);
    c.method<Control>("release_focus", &Control::release_focus);
    c.signal<Control>("resized", &Control::resized);
    c.signal<Control>("focus_entered", &Control::focus_entered);
    c.signal<Control>("focus_exited", &Control::focus_exited);
    c.signal<Control>("mouse_entered", &Control::mouse_entered);
    c.signal<Control>("mouse_exited", &Control::mouse_exited);
    c.theme_reader(read_scene_theme);
  });
  return cls;
}

Control::Control() = default;
Control::Control(std::string name) : Control() { set_name(std::move(name)); }

void Control::set_focus_scope(bool on) {
  if (_focus_scope == on) return;
  _focus_scope = on;
  // The Gui keeps the topmost scope shown with the drawing order it was found in.
  if (SceneTree* t = tree()) t->canvas_changed();
}
Control::~Control() = default;

// ---- Layout ----

Control* Control::parent_control() const {
  // A top-level control has no parent for layout purposes: its anchors then refer to the viewport
  // and no ancestor clips it. The result is also null when the direct parent is a node of another
  // kind.
  if (top_level()) return nullptr;
  return node_cast<Control>(parent());
}

Vec2 Control::parent_area_size() const {
  // The raw size: this runs inside layouts, and a parent moved later lays its children out again.
  if (Control* p = parent_control()) return p->_size;
  if (SceneTree* t = tree()) return t->viewport_size();
  // Outside a tree the current tree's viewport stands in, and a fixed area if there is none, so
  // anchors can be resolved before the control is added. on_enter_tree computes the rectangle
  // again with the real area.
  if (SceneTree* t = SceneTree::current()) return t->viewport_size();
  return {640, 360};
}

void Control::update_layout() {
  const Vec2 area = parent_area_size();
  // Each edge is anchor * area + offset. In a parent 200 wide, a left anchor 0 with offset 10 and
  // a right anchor 1 with offset -10 give edges 10 and 190, so a width of 180.
  const Vec2 pos{_anchors[SIDE_LEFT] * area.x + _offsets[SIDE_LEFT], _anchors[SIDE_TOP] * area.y + _offsets[SIDE_TOP]};
  const Vec2 end{_anchors[SIDE_RIGHT] * area.x + _offsets[SIDE_RIGHT],
                 _anchors[SIDE_BOTTOM] * area.y + _offsets[SIDE_BOTTOM]};
  apply_rect(pos, end - pos);
}

void Control::apply_rect(Vec2 pos, Vec2 size) {
  // Never smaller than the minimum; a control that must grow grows to the right and down.
  const Vec2 min = combined_minimum_size();
  // Only the resulting size is raised, not the offsets. A control that grew for its minimum
  // therefore returns to the size its offsets ask for once the minimum drops.
  size.x = std::max(size.x, min.x);
  size.y = std::max(size.y, min.y);
  const bool moved = pos != _position;
  const bool sized = size != _size;
  _position = pos;
  _size = size;
  if (moved || sized) queue_redraw();
  // Children are placed relative to this control and their anchors depend only on its size, so a
  // plain move needs no work below. This also ends the recursion as soon as a size stays the same.
  if (!sized) return;
  // The new rectangle is already stored here, so the hook and the listeners read current values. A
  // container queues its sort in the hook; its children are still placed by their anchors below,
  // and the queued sort then puts them in their final places.
  on_resized();
  resized.emit();
  for (Node* child : children())
    if (auto* c = node_cast<Control>(child); c && !c->top_level()) c->update_layout();
}

// The inverse of update_layout: it keeps the anchors and solves for the offsets. With area 200, x
// 10, width 180 and a right anchor of 1, the right offset is 10 + 180 - 200 = -10. It changes
// offsets only, so callers follow it with update_layout.
void Control::set_offsets_from_rect(Vec2 pos, Vec2 size) {
  const Vec2 area = parent_area_size();
  _offsets[SIDE_LEFT] = pos.x - _anchors[SIDE_LEFT] * area.x;
  _offsets[SIDE_TOP] = pos.y - _anchors[SIDE_TOP] * area.y;
  _offsets[SIDE_RIGHT] = pos.x + size.x - _anchors[SIDE_RIGHT] * area.x;
  _offsets[SIDE_BOTTOM] = pos.y + size.y - _anchors[SIDE_BOTTOM] * area.y;
}

void Control::set_anchor(Side side, double value, bool keep_rect) {
  // Must be read before the anchor changes: rect() may run queued layouts, which have to see the
  // old anchor.
  const Rect2 before = keep_rect ? rect() : Rect2();
  _anchors[side] = value;
  if (keep_rect) set_offsets_from_rect(before.position, before.size);
  update_layout();
}

void Control::set_offset(Side side, double value) {
  _offsets[side] = value;
  update_layout();
}

void Control::set_anchors_preset(LayoutPreset preset, bool keep_rect) {
  const Rect2 before = keep_rect ? rect() : Rect2();
  double l = 0, t = 0, r = 0, b = 0;
  switch (preset) {
    case LayoutPreset::TOP_LEFT:
      break;
    case LayoutPreset::TOP_RIGHT:
      l = r = 1;
      break;
    case LayoutPreset::BOTTOM_LEFT:
      t = b = 1;
      break;
    case LayoutPreset::BOTTOM_RIGHT:
      l = r = t = b = 1;
      break;
    case LayoutPreset::CENTER:
      l = r = t = b = 0.5;
      break;
    case LayoutPreset::FULL_RECT:
      r = b = 1;
      break;
    case LayoutPreset::TOP_WIDE:
      r = 1;
      break;
    case LayoutPreset::BOTTOM_WIDE:
      t = b = 1;
      r = 1;
      break;
    case LayoutPreset::CENTER_TOP:
      l = r = 0.5;
      break;
    case LayoutPreset::CENTER_BOTTOM:
      l = r = 0.5;
      t = b = 1;
      break;
  }
  // The order left, top, right, bottom must match the Side values used as indexes elsewhere.
  _anchors = {l, t, r, b};
  if (keep_rect) set_offsets_from_rect(before.position, before.size);
  update_layout();
}

void Control::set_anchors_and_offsets_preset(LayoutPreset preset) {
  // Saved first because set_anchors_preset lays out with the new anchors and the old offsets. A
  // control 50 wide at the left of a parent 200 wide is briefly 250 wide after FULL_RECT, and that
  // must not be taken for its size. Listeners to resized may see this intermediate size.
  const Vec2 s = _size;
  set_anchors_preset(preset);
  const Vec2 area = parent_area_size();
  Vec2 pos;
  Vec2 sz = s;
  switch (preset) {
    case LayoutPreset::FULL_RECT:
      pos = {};
      sz = area;
      break;
    case LayoutPreset::TOP_WIDE:
      pos = {};
      sz = {area.x, s.y};
      break;
    case LayoutPreset::BOTTOM_WIDE:
      pos = {0, area.y - s.y};
      sz = {area.x, s.y};
      break;
    default: {
      // For these presets opposite anchors are equal, so the left and top ones describe the whole.
      // With CENTER, an area 200 wide and a control 50 wide, x is 100 - 50 * 0.5 = 75.
      const Vec2 anchor{_anchors[SIDE_LEFT] * area.x, _anchors[SIDE_TOP] * area.y};
      const Vec2 along{_anchors[SIDE_LEFT], _anchors[SIDE_TOP]};
      pos = anchor - s * along;  // 0: at the anchor, 0.5: centred on it, 1: ending on it
      break;
    }
  }
  set_offsets_from_rect(pos, sz);
  update_layout();
}

void Control::set_position(Vec2 p) {
  // The offsets are rebuilt from the current size, so any growth forced by the minimum becomes
  // part of them and no longer goes away when the minimum drops.
  set_offsets_from_rect(p, _size);
  update_layout();
}

void Control::set_size(Vec2 s) {
  // A size below the minimum is kept in the offsets while the rectangle is clamped. Asking for 20
  // with a minimum of 50 gives 50 now, and 20 if the minimum later falls that far.
  set_offsets_from_rect(_position, s);
  update_layout();
}

void Control::set_rect(const Rect2& r) {
  set_offsets_from_rect(r.position, r.size);
  update_layout();
}

Transform2D Control::local_transform() const {
  settle_layout();
  if (_rotation == 0 && _scale == Vec2(1, 1)) return Transform2D::translation(_position);
  // Read from right to left: move the pivot to the origin, rotate and scale, then move it to its
  // place in the parent. The pivot point thus lands on _position + _pivot at any rotation or
  // scale.
  return Transform2D::translation(_position + _pivot) * Transform2D::make({}, _rotation, _scale) *
         Transform2D::translation(-_pivot);
}

Vec2 Control::global_position() const { return global_transform().origin; }

void Control::set_global_position(Vec2 p) {
  CanvasItem* parent = parent_item();
  // set_position works in the parent's space, so the canvas point is first taken back through the
  // parent's transform; without a parent item the two spaces are the same.
  set_position(parent ? parent->global_transform().affine_inverse().xform(p) : p);
}

Rect2 Control::global_rect() const {
  settle_layout();
  const Transform2D t = global_transform();
  const Vec2 s = t.get_scale();
  // The absolute value keeps the extents from going negative under a mirroring scale. Rotation is
  // not included: this is the transformed origin with the scaled size, not a bounding box.
  return {t.origin, {_size.x * std::abs(s.x), _size.y * std::abs(s.y)}};
}

Rect2 Control::screen_rect() const {
  settle_layout();
  const Transform2D t = screen_transform();
  const Vec2 s = t.get_scale();
  return {t.origin, {_size.x * std::abs(s.x), _size.y * std::abs(s.y)}};
}

Vec2 Control::screen_to_local(Vec2 p) const { return screen_transform().affine_inverse().xform(p); }

// ---- Minimum size and flags ----

void Control::set_custom_minimum_size(Vec2 s) {
  if (s == _custom_min) return;
  _custom_min = s;
  update_minimum_size();
}

Vec2 Control::combined_minimum_size() const {
  // Measuring may descend through a whole subtree, so the result is kept until
  // invalidate_minimum_size. A subclass whose content changes must call update_minimum_size, or
  // the old value stays in use. An own minimum of 40x10 with a custom one of 20x30 gives 40x30.
  if (!_min_cache_valid) {
    const Vec2 own = get_minimum_size();
    _min_cache = {std::max(own.x, _custom_min.x), std::max(own.y, _custom_min.y)};
    _min_cache_valid = true;
  }
  return _min_cache;
}

void Control::update_minimum_size() {
  // Comes before the signal and the layout, since both may ask for the minimum and would otherwise
  // get the old one, here or in an ancestor.
  invalidate_minimum_size();
  minimum_size_changed.emit();
  // Sizes that depend on each other (a wrapping label in a box) settle within
  // a few rounds; the bound only guards against a pair that never settles.
  if (_layout_depth < 8) {
    ++_layout_depth;
    // A container's child gets its rect from the container's queued layout, which
    // reads the new minimum then. Placing it by its anchors now would only make the
    // container measure all its children again for every child that changes, so a
    // list built row by row would cost the square of its rows.
    if (!(node_cast<Container>(parent()) && !top_level())) update_layout();
    notify_parent_container();
    --_layout_depth;
  }
}

void Control::notify_parent_container() {
  // Containers leave top-level children alone, so a change in one is no reason to lay out again.
  if (auto* c = node_cast<Container>(parent()); c && !top_level()) c->child_changed();
}

void Control::set_h_size_flags(int f) {
  if (f == _h_flags) return;
  _h_flags = f;
  size_flags_changed.emit();
  notify_parent_container();
}

void Control::set_v_size_flags(int f) {
  if (f == _v_flags) return;
  _v_flags = f;
  size_flags_changed.emit();
  notify_parent_container();
}

void Control::set_stretch_ratio(double r) {
  _stretch_ratio = r;
  notify_parent_container();
}

// ---- Pointer and input ----

bool Control::has_point(Vec2 local) const {
  // hit_test replaces the rectangle test altogether, so it must accept points inside the rectangle
  // too if they are to count. Local coordinates start at the top-left corner, hence the rectangle
  // at zero.
  settle_layout();
  if (hit_test) return hit_test(local);
  return Rect2({}, _size).has_point(local);
}

CursorShape Control::cursor_shape_at(Vec2) const { return _cursor_shape; }

bool Control::is_hovered() const {
  Gui* g = gui();
  return g && g->hovered() == this;
}

bool Control::gui_input(const InputEvent& event) {
  // Listeners get the event before the hooks and cannot consume it. The hooks run from this base
  // method, so an override that accepts hooks has to call it for events it does not handle.
  gui_event.emit(event);
  // A copy, because a hook may call add_input_hook, which erases from and appends to _hooks. The
  // shared pointers keep each hook alive during the loop, and the connected test skips one that an
  // earlier hook disconnected.
  const auto hooks = _hooks;
  for (const auto& h : hooks)
    if (h->connected && h->fn(event)) return true;
  return false;
}

Connection Control::add_input_hook(std::function<bool(const InputEvent&)> hook) {
  // Disconnected hooks are removed only here; until then they stay in the list and are skipped.
  std::erase_if(_hooks, [](const auto& h) { return !h->connected; });
  auto h = std::make_shared<InputHook>();
  h->fn = std::move(hook);
  _hooks.push_back(h);
  // The control owns the hook and the Connection holds only a weak reference, so keeping the
  // Connection does not keep the hook alive after the control is gone.
  return Connection(std::weak_ptr<detail::SlotBase>(h));
}

// ---- Focus ----

void Control::set_focus_mode(FocusMode m) {
  _focus_mode = m;
  if (m == FocusMode::NONE && has_focus()) release_focus();
}

bool Control::has_focus() const {
  Gui* g = gui();
  return g && g->focus_owner() == this;
}

void Control::grab_focus() {
  if (Gui* g = gui()) {
    // A control in mode NONE ignores the request, while CLICK is enough for focus from code.
    // Unlike can_take_focus, this does not test visibility.
    if (_focus_mode == FocusMode::NONE) return;
    g->set_focus_visible(true);
    g->set_focus(this);
  }
}

void Control::release_focus() {
  if (Gui* g = gui(); g && g->focus_owner() == this) g->release_focus();
}

bool Control::can_take_focus(bool by_keys) const {
  // CLICK passes when by_keys is false and fails when it is true; ALL passes both ways.
  if (_focus_mode == FocusMode::NONE || (by_keys && _focus_mode != FocusMode::ALL)) return false;
  return is_inside_tree() && is_visible_in_tree();
}

void Control::notify_focus_enter() {
  // The subclass hook runs before the signal, so outside listeners see the control after it has
  // updated itself. The other enter and exit notices keep the same order.
  queue_redraw();
  on_focus_enter();
  focus_entered.emit();
}

void Control::notify_focus_exit() {
  queue_redraw();
  on_focus_exit();
  focus_exited.emit();
}

void Control::notify_mouse_enter() {
  queue_redraw();
  on_mouse_enter();
  mouse_entered.emit();
}

void Control::notify_mouse_exit() {
  queue_redraw();
  on_mouse_exit();
  mouse_exited.emit();
}

// ---- Drag and drop ----

Variant Control::get_drag_data(Vec2 at) { return drag_data_fn ? drag_data_fn(at) : Variant(); }

bool Control::can_drop_data(Vec2 at, const Variant& data) { return can_drop_fn ? can_drop_fn(at, data) : false; }

void Control::drop_data(Vec2 at, const Variant& data) {
  if (drop_fn) drop_fn(at, data);
}

void Control::set_drag_preview(std::unique_ptr<Control> preview) {
  // Takes ownership in either case: without a Gui the preview is destroyed on return.
  if (Gui* g = gui()) g->set_drag_preview(std::move(preview));
}

void Control::force_drag(Variant data, std::unique_ptr<Control> preview) {
  if (Gui* g = gui()) g->start_drag(this, std::move(data), std::move(preview));
}

void Control::notify_drag_end(bool dropped) {
  on_drag_end(dropped);
  drag_end_notified.emit(dropped);
}

// ---- Theme ----

void Control::set_theme(std::shared_ptr<Theme> theme) {
  _theme = std::move(theme);
  // The lambda captures this, so the connection is held in a member and ends with the control,
  // even if others still share the theme.
  _theme_connection =
      _theme ? ScopedConnection(_theme->changed.connect([this] { propagate_theme_changed(); })) : ScopedConnection();
  propagate_theme_changed();
}

void Control::set_theme_type_variation(std::string type) {
  _type_variation = std::move(type);
  propagate_theme_changed();
}

void Control::propagate_theme_changed() {
  // Parents are collected before their descendants, then the list is walked backwards: A with
  // children B and C gives A, B, C and is handled as C, B, A. Nodes that are not controls are
  // walked through, as lookup does. The pointers are gathered up front, so a handler must not
  // destroy controls in this subtree.
  std::vector<Control*> order;
  std::vector<Node*> stack{this};
  while (!stack.empty()) {
    Node* n = stack.back();
    stack.pop_back();
    if (auto* c = node_cast<Control>(n)) order.push_back(c);
    auto kids = n->children();
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.push_back(*it);
  }
  // Children first, so that a container re-measures children that already changed.
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    Control* c = *it;
    c->queue_redraw();
    c->on_theme_changed();
    c->theme_changed.emit();
    c->update_minimum_size();
  }
}

void Control::add_theme_color_override(const std::string& name, Color c) {
  // Stored under the empty type, which lookup consults only for requests without an explicit type.
  // Overrides hold for this control alone; children do not inherit them.
  _overrides.set_color("", name, c);
  propagate_theme_changed();
}
void Control::add_theme_constant_override(const std::string& name, int v) {
  _overrides.set_constant("", name, v);
  propagate_theme_changed();
}
void Control::add_theme_font_override(const std::string& name, std::string font) {
  _overrides.set_font("", name, std::move(font));
  propagate_theme_changed();
}
void Control::add_theme_font_size_override(const std::string& name, int size) {
  _overrides.set_font_size("", name, size);
  propagate_theme_changed();
}
void Control::add_theme_stylebox_override(const std::string& name, std::shared_ptr<StyleBox> box) {
  _overrides.set_stylebox("", name, std::move(box));
  propagate_theme_changed();
}
void Control::remove_theme_override(Theme::Item item, const std::string& name) {
  _overrides.clear_item(item, "", name);
  propagate_theme_changed();
}

const std::vector<std::string>& Control::class_theme_types() const {
  // A class's chain of type names never changes; it is built once per class.
  static std::unordered_map<const NodeClass*, std::vector<std::string>> chains;
  // References to elements of an unordered_map survive later insertions, so the returned list
  // stays valid while other classes are added. The map is shared without a lock, so calls must
  // stay on one thread.
  auto [it, fresh] = chains.try_emplace(&node_class());
  if (fresh)
    for (const NodeClass* c = &node_class(); c; c = c->base()) {
      it->second.push_back(c->name());
      // Control is the last name added. An HBoxContainer gets its own name, then those of
      // BoxContainer, Container and Control.
      if (c == &Control::static_class()) break;
    }
  return it->second;
}

namespace {
const Control* as_control(const Node* n) { return node_cast<const Control>(n); }
}  // namespace

// The nearest theme wins over the most specific type: every type is tried in one theme before the
// next theme is looked at. An entry for Control in the parent's theme therefore beats an entry for
// the exact class in the grandparent's.
template <class T, class Get>
std::optional<T> Control::lookup(std::string_view name, std::string_view type, Get get) const {
  if (type.empty())
    if (auto v = get(_overrides, "", name)) return v;
  // The explicit type alone, or this control's variation and then its class chain.
  auto in_types = [&](const Theme& theme) -> std::optional<T> {
    // An explicit type is matched exactly, with no fallback to the variation or to base classes.
    if (!type.empty()) return get(theme, type, name);
    if (!_type_variation.empty())
      if (auto v = get(theme, _type_variation, name)) return v;
    for (const auto& t : class_theme_types())
      if (auto v = get(theme, t, name)) return v;
    return std::nullopt;
  };
  // Follows parent() rather than parent_control(), so themes are inherited through plain nodes and
  // by top-level controls as well.
  for (const Node* n = this; n; n = n->parent()) {
    const Control* c = as_control(n);
    if (!c || !c->_theme) continue;
    if (auto v = in_types(*c->_theme)) return v;
  }
  if (auto project = ThemeLibrary::instance().project_theme())
    if (auto v = in_types(*project)) return v;
  return in_types(default_theme());
}

Color Control::get_theme_color(std::string_view name, std::string_view type) const {
  return lookup<Color>(name, type,
                       [](const Theme& t, std::string_view ty, std::string_view n) { return t.color(ty, n); })
      .value_or(Color{1, 1, 1, 1});
}

int Control::get_theme_constant(std::string_view name, std::string_view type) const {
  // A missing constant reads as 0, so callers cannot tell it from one set to 0.
  return lookup<int>(name, type,
                     [](const Theme& t, std::string_view ty, std::string_view n) { return t.constant(ty, n); })
      .value_or(0);
}

std::string Control::get_theme_font(std::string_view name, std::string_view type) const {
  if (auto f = lookup<std::string>(
          name, type, [](const Theme& t, std::string_view ty, std::string_view n) { return t.font(ty, n); }))
    return *f;
  // Default fonts are a second pass, used when no theme has the named item. A named font in a
  // distant theme thus beats the default font of a nearer one; an empty default counts as unset.
  auto default_of = [](const Theme& t) -> std::optional<std::string> {
    return t.default_font().empty() ? std::nullopt : std::optional<std::string>(t.default_font());
  };
  for (const Node* n = this; n; n = n->parent())
    if (const Control* c = as_control(n); c && c->_theme)
      if (auto f = default_of(*c->_theme)) return *f;
  if (auto project = ThemeLibrary::instance().project_theme())
    if (auto f = default_of(*project)) return *f;
  return default_theme().default_font();
}

int Control::get_theme_font_size(std::string_view name, std::string_view type) const {
  if (auto s = lookup<int>(name, type,
                           [](const Theme& t, std::string_view ty, std::string_view n) { return t.font_size(ty, n); }))
    return *s;
  // The same second pass as for fonts, where only a default size above 0 counts as set. A named
  // size found by the first pass is returned as it is.
  for (const Node* n = this; n; n = n->parent())
    if (const Control* c = as_control(n); c && c->_theme && c->_theme->default_font_size() > 0)
      return c->_theme->default_font_size();
  if (auto project = ThemeLibrary::instance().project_theme(); project && project->default_font_size() > 0)
    return project->default_font_size();
  return default_theme().default_font_size();
}

std::shared_ptr<StyleBox> Control::get_theme_stylebox(std::string_view name, std::string_view type) const {
  auto box = lookup<std::shared_ptr<StyleBox>>(name, type, [](const Theme& t, std::string_view ty, std::string_view n) {
    auto b = t.stylebox(ty, n);
    // A null box counts as missing, so the search goes on to the next type or theme. Callers that
    // find nothing get StyleBox::empty().
    return b ? std::optional<std::shared_ptr<StyleBox>>(b) : std::nullopt;
  });
  return box ? *box : StyleBox::empty();
}

// ---- Drawing ----

void Control::draw(Canvas& canvas) {
  // Holds the clipping ancestors, nearest first. The walk starts at the parent, so a control's own
  // clip_contents limits its descendants and not its own drawing, and it ends at a top-level
  // control.
  std::vector<const Control*> clips;
  for (const Control* a = parent_control(); a; a = a->parent_control())
    if (a->clip_contents()) clips.push_back(a);
  // A row scrolled out of its list cannot show: skip its drawing. Only for an
  // unrotated control with an area; one without may draw around its point.
  if (!clips.empty() && _size.x > 0 && _size.y > 0) {
    const Transform2D t = screen_transform();
    // With these two components at zero the axes are not turned, so screen_rect covers exactly the
    // area drawn and can be compared with the clips. The early return comes before any push, which
    // keeps pushes and pops balanced.
    if (t.x_axis.y == 0 && t.y_axis.x == 0) {
      const Rect2 mine = screen_rect();
      for (const Control* a : clips)
        if (!a->screen_rect().intersects(mine)) return;
    }
  }
  // Pushed from the outermost ancestor inwards, so the clips nest as the controls do; the loop
  // after the drawing pops the same number.
  for (auto it = clips.rbegin(); it != clips.rend(); ++it) canvas.push_clip((*it)->screen_rect());
  draw_control(canvas);
  for (size_t i = 0; i < clips.size(); ++i) canvas.pop_clip();
}

void Control::draw_control(Canvas& canvas) {
  // An override replaces this call, so it must call the base method if draw_fn is to run too.
  if (draw_fn) draw_fn(canvas);
}

// ---- Tree ----

void Control::flush_pending_layout() { Container::flush_queued_sorts(); }

Gui* Control::gui() const { return Gui::of(tree()); }

void Control::invalidate_minimum_size() {
  // Goes up to the root without stopping at a cache that is already invalid: an ancestor may hold
  // a valid value above a control that was never measured, and a container's minimum depends on
  // its children's.
  for (const Node* n = this; n != nullptr; n = n->parent())
    if (const Control* c = as_control(n)) c->_min_cache_valid = false;
}

void Control::on_enter_tree() {
  // The inherited theme may differ under the new parent.
  invalidate_minimum_size();
  // Needs the caches dropped first, since apply_rect reads the minimum. The parent area may also
  // differ from the one used before the control was in this tree.
  update_layout();
  notify_parent_container();
}

void Control::on_exit_tree() {
  if (Gui* g = gui()) g->control_exiting(this);
  // The parent's cached minimum may still include this child, so it and those above are dropped
  // before the container queues its layout.
  if (Control* p = parent_control()) p->invalidate_minimum_size();
  if (auto* c = node_cast<Container>(parent()); c && !top_level()) c->queue_sort();
}

void Control::on_visibility_changed() {
  if (!visible()) {
    if (Gui* g = gui()) g->control_exiting(this);
  }
  // Runs for showing as well as hiding: containers skip hidden children, so either change alters
  // the space left for the others.
  notify_parent_container();
}

}  // namespace kelvari
