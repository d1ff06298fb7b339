#include "engine/ui/control.h"

#include <algorithm>
#include <cmath>

#include "engine/render/canvas.h"
#include "engine/scene/scene_tree.h"
#include "engine/ui/container.h"
#include "engine/ui/gui.h"

namespace kelvari {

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
    c.property<Control>(
        "layout_preset", [](const Control&) { return 0; },
        [](Control& n, int v) { n.set_anchors_and_offsets_preset(static_cast<LayoutPreset>(v)); });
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
    c.property<Control>("mouse_default_cursor_shape", &Control::default_cursor_shape,
                        &Control::set_default_cursor_shape);
    c.names({"arrow", "ibeam", "pointing_hand", "cross", "wait", "busy", "drag", "can_drop", "forbidden", "move"});
    c.property<Control>("focus_next", &Control::focus_next, &Control::set_focus_next);
    c.property<Control>("focus_previous", &Control::focus_previous, &Control::set_focus_previous);
    c.property<Control>("tooltip_text", &Control::tooltip_text, &Control::set_tooltip_text);
    c.property<Control>("theme_type_variation", &Control::theme_type_variation, &Control::set_theme_type_variation);
    c.method<Control>("grab_focus", &Control::grab_focus);
    c.method<Control>("release_focus", &Control::release_focus);
  });
  return cls;
}

Control::Control() = default;
Control::Control(std::string name) : Control() { set_name(std::move(name)); }
Control::~Control() = default;

// ---- Layout ----

Control* Control::parent_control() const {
  if (top_level()) return nullptr;
  return dynamic_cast<Control*>(parent());
}

Vec2 Control::parent_area_size() const {
  if (Control* p = parent_control()) return p->size();
  if (SceneTree* t = tree()) return t->viewport_size();
  if (SceneTree* t = SceneTree::current()) return t->viewport_size();
  return {640, 360};
}

void Control::update_layout() {
  const Vec2 area = parent_area_size();
  const Vec2 pos{anchors_[kSideLeft] * area.x + offsets_[kSideLeft], anchors_[kSideTop] * area.y + offsets_[kSideTop]};
  const Vec2 end{anchors_[kSideRight] * area.x + offsets_[kSideRight],
                 anchors_[kSideBottom] * area.y + offsets_[kSideBottom]};
  apply_rect(pos, end - pos);
}

void Control::apply_rect(Vec2 pos, Vec2 size) {
  // Never smaller than the minimum; a control that must grow grows to the right and down.
  const Vec2 min = combined_minimum_size();
  size.x = std::max(size.x, min.x);
  size.y = std::max(size.y, min.y);
  const bool moved = pos != position_;
  const bool sized = size != size_;
  position_ = pos;
  size_ = size;
  if (moved || sized) queue_redraw();
  if (!sized) return;
  on_resized();
  resized.emit();
  for (Node* child : children())
    if (auto* c = dynamic_cast<Control*>(child); c && !c->top_level()) c->update_layout();
}

void Control::set_offsets_from_rect(Vec2 pos, Vec2 size) {
  const Vec2 area = parent_area_size();
  offsets_[kSideLeft] = pos.x - anchors_[kSideLeft] * area.x;
  offsets_[kSideTop] = pos.y - anchors_[kSideTop] * area.y;
  offsets_[kSideRight] = pos.x + size.x - anchors_[kSideRight] * area.x;
  offsets_[kSideBottom] = pos.y + size.y - anchors_[kSideBottom] * area.y;
}

void Control::set_anchor(Side side, double value, bool keep_rect) {
  const Rect2 before = rect();
  anchors_[side] = value;
  if (keep_rect) set_offsets_from_rect(before.position, before.size);
  update_layout();
}

void Control::set_offset(Side side, double value) {
  offsets_[side] = value;
  update_layout();
}

void Control::set_anchors_preset(LayoutPreset preset, bool keep_rect) {
  const Rect2 before = rect();
  double l = 0, t = 0, r = 0, b = 0;
  switch (preset) {
    case LayoutPreset::TopLeft:
      break;
    case LayoutPreset::TopRight:
      l = r = 1;
      break;
    case LayoutPreset::BottomLeft:
      t = b = 1;
      break;
    case LayoutPreset::BottomRight:
      l = r = t = b = 1;
      break;
    case LayoutPreset::Center:
      l = r = t = b = 0.5;
      break;
    case LayoutPreset::FullRect:
      r = b = 1;
      break;
    case LayoutPreset::TopWide:
      r = 1;
      break;
    case LayoutPreset::BottomWide:
      t = b = 1;
      r = 1;
      break;
    case LayoutPreset::CenterTop:
      l = r = 0.5;
      break;
    case LayoutPreset::CenterBottom:
      l = r = 0.5;
      t = b = 1;
      break;
  }
  anchors_ = {l, t, r, b};
  if (keep_rect) set_offsets_from_rect(before.position, before.size);
  update_layout();
}

void Control::set_anchors_and_offsets_preset(LayoutPreset preset) {
  const Vec2 s = size_;
  set_anchors_preset(preset);
  const Vec2 area = parent_area_size();
  Vec2 pos;
  Vec2 sz = s;
  switch (preset) {
    case LayoutPreset::FullRect:
      pos = {};
      sz = area;
      break;
    case LayoutPreset::TopWide:
      pos = {};
      sz = {area.x, s.y};
      break;
    case LayoutPreset::BottomWide:
      pos = {0, area.y - s.y};
      sz = {area.x, s.y};
      break;
    default: {
      const Vec2 anchor{anchors_[kSideLeft] * area.x, anchors_[kSideTop] * area.y};
      const Vec2 along{anchors_[kSideLeft], anchors_[kSideTop]};
      pos = anchor - s * along;  // 0: at the anchor, 0.5: centred on it, 1: ending on it
      break;
    }
  }
  set_offsets_from_rect(pos, sz);
  update_layout();
}

void Control::set_position(Vec2 p) {
  set_offsets_from_rect(p, size_);
  update_layout();
}

void Control::set_size(Vec2 s) {
  set_offsets_from_rect(position_, s);
  update_layout();
}

void Control::set_rect(const Rect2& r) {
  set_offsets_from_rect(r.position, r.size);
  update_layout();
}

Transform2D Control::local_transform() const {
  if (rotation_ == 0 && scale_ == Vec2(1, 1)) return Transform2D::translation(position_);
  return Transform2D::translation(position_ + pivot_) * Transform2D::make({}, rotation_, scale_) *
         Transform2D::translation(-pivot_);
}

Vec2 Control::global_position() const { return global_transform().origin; }

void Control::set_global_position(Vec2 p) {
  CanvasItem* parent = parent_item();
  set_position(parent ? parent->global_transform().affine_inverse().xform(p) : p);
}

Rect2 Control::global_rect() const {
  const Transform2D t = global_transform();
  const Vec2 s = t.get_scale();
  return {t.origin, {size_.x * std::abs(s.x), size_.y * std::abs(s.y)}};
}

Rect2 Control::screen_rect() const {
  const Transform2D t = screen_transform();
  const Vec2 s = t.get_scale();
  return {t.origin, {size_.x * std::abs(s.x), size_.y * std::abs(s.y)}};
}

Vec2 Control::screen_to_local(Vec2 p) const { return screen_transform().affine_inverse().xform(p); }

// ---- Minimum size and flags ----

void Control::set_custom_minimum_size(Vec2 s) {
  if (s == custom_min_) return;
  custom_min_ = s;
  update_minimum_size();
}

Vec2 Control::combined_minimum_size() const {
  const Vec2 own = get_minimum_size();
  return {std::max(own.x, custom_min_.x), std::max(own.y, custom_min_.y)};
}

void Control::update_minimum_size() {
  minimum_size_changed.emit();
  // Sizes that depend on each other (a wrapping label in a box) settle within
  // a few rounds; the bound only guards against a pair that never settles.
  if (layout_depth_ < 8) {
    ++layout_depth_;
    update_layout();
    notify_parent_container();
    --layout_depth_;
  }
}

void Control::notify_parent_container() {
  if (auto* c = dynamic_cast<Container*>(parent()); c && !top_level()) c->child_changed();
}

void Control::set_h_size_flags(int f) {
  if (f == h_flags_) return;
  h_flags_ = f;
  size_flags_changed.emit();
  notify_parent_container();
}

void Control::set_v_size_flags(int f) {
  if (f == v_flags_) return;
  v_flags_ = f;
  size_flags_changed.emit();
  notify_parent_container();
}

void Control::set_stretch_ratio(double r) {
  stretch_ratio_ = r;
  notify_parent_container();
}

// ---- Pointer and input ----

bool Control::has_point(Vec2 local) const {
  if (hit_test) return hit_test(local);
  return Rect2({}, size_).has_point(local);
}

CursorShape Control::cursor_shape_at(Vec2) const { return cursor_shape_; }

bool Control::is_hovered() const {
  Gui* g = gui();
  return g && g->hovered() == this;
}

bool Control::gui_input(const InputEvent& event) {
  gui_event.emit(event);
  const auto hooks = hooks_;
  for (const auto& h : hooks)
    if (h->connected && h->fn(event)) return true;
  return false;
}

Connection Control::add_input_hook(std::function<bool(const InputEvent&)> hook) {
  std::erase_if(hooks_, [](const auto& h) { return !h->connected; });
  auto h = std::make_shared<InputHook>();
  h->fn = std::move(hook);
  hooks_.push_back(h);
  return Connection(std::weak_ptr<detail::SlotBase>(h));
}

// ---- Focus ----

void Control::set_focus_mode(FocusMode m) {
  focus_mode_ = m;
  if (m == FocusMode::None && has_focus()) release_focus();
}

bool Control::has_focus() const {
  Gui* g = gui();
  return g && g->focus_owner() == this;
}

void Control::grab_focus() {
  if (Gui* g = gui()) {
    if (focus_mode_ == FocusMode::None) return;
    g->set_focus_visible(true);
    g->set_focus(this);
  }
}

void Control::release_focus() {
  if (Gui* g = gui(); g && g->focus_owner() == this) g->release_focus();
}

bool Control::can_take_focus(bool by_keys) const {
  if (focus_mode_ == FocusMode::None || (by_keys && focus_mode_ != FocusMode::All)) return false;
  return is_inside_tree() && is_visible_in_tree();
}

void Control::notify_focus_enter() {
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
  theme_ = std::move(theme);
  theme_connection_ =
      theme_ ? ScopedConnection(theme_->changed.connect([this] { propagate_theme_changed(); })) : ScopedConnection();
  propagate_theme_changed();
}

void Control::set_theme_type_variation(std::string type) {
  type_variation_ = std::move(type);
  propagate_theme_changed();
}

void Control::propagate_theme_changed() {
  std::vector<Control*> order;
  std::vector<Node*> stack{this};
  while (!stack.empty()) {
    Node* n = stack.back();
    stack.pop_back();
    if (auto* c = dynamic_cast<Control*>(n)) order.push_back(c);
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
  overrides_.set_color("", name, c);
  propagate_theme_changed();
}
void Control::add_theme_constant_override(const std::string& name, int v) {
  overrides_.set_constant("", name, v);
  propagate_theme_changed();
}
void Control::add_theme_font_override(const std::string& name, std::string font) {
  overrides_.set_font("", name, std::move(font));
  propagate_theme_changed();
}
void Control::add_theme_font_size_override(const std::string& name, int size) {
  overrides_.set_font_size("", name, size);
  propagate_theme_changed();
}
void Control::add_theme_stylebox_override(const std::string& name, std::shared_ptr<StyleBox> box) {
  overrides_.set_stylebox("", name, std::move(box));
  propagate_theme_changed();
}
void Control::remove_theme_override(Theme::Item item, const std::string& name) {
  overrides_.clear_item(item, "", name);
  propagate_theme_changed();
}

std::vector<std::string> Control::theme_types(std::string_view type) const {
  if (!type.empty()) return {std::string(type)};
  std::vector<std::string> types;
  if (!type_variation_.empty()) types.push_back(type_variation_);
  for (const NodeClass* c = &node_class(); c; c = c->base()) {
    types.push_back(c->name());
    if (c == &Control::static_class()) break;
  }
  return types;
}

template <class T, class Get>
std::optional<T> Control::lookup(std::string_view name, std::string_view type, Get get) const {
  if (type.empty())
    if (auto v = get(overrides_, "", name)) return v;
  const auto types = theme_types(type);
  for (const Node* n = this; n; n = n->parent()) {
    const auto* c = dynamic_cast<const Control*>(n);
    if (!c || !c->theme_) continue;
    for (const auto& t : types)
      if (auto v = get(*c->theme_, t, name)) return v;
  }
  if (auto project = ThemeLibrary::instance().project_theme())
    for (const auto& t : types)
      if (auto v = get(*project, t, name)) return v;
  for (const auto& t : types)
    if (auto v = get(default_theme(), t, name)) return v;
  return std::nullopt;
}

Color Control::get_theme_color(std::string_view name, std::string_view type) const {
  return lookup<Color>(name, type,
                       [](const Theme& t, std::string_view ty, std::string_view n) { return t.color(ty, n); })
      .value_or(Color{1, 1, 1, 1});
}

int Control::get_theme_constant(std::string_view name, std::string_view type) const {
  return lookup<int>(name, type,
                     [](const Theme& t, std::string_view ty, std::string_view n) { return t.constant(ty, n); })
      .value_or(0);
}

std::string Control::get_theme_font(std::string_view name, std::string_view type) const {
  if (auto f = lookup<std::string>(
          name, type, [](const Theme& t, std::string_view ty, std::string_view n) { return t.font(ty, n); }))
    return *f;
  auto default_of = [](const Theme& t) -> std::optional<std::string> {
    return t.default_font().empty() ? std::nullopt : std::optional<std::string>(t.default_font());
  };
  for (const Node* n = this; n; n = n->parent())
    if (const auto* c = dynamic_cast<const Control*>(n); c && c->theme_)
      if (auto f = default_of(*c->theme_)) return *f;
  if (auto project = ThemeLibrary::instance().project_theme())
    if (auto f = default_of(*project)) return *f;
  return default_theme().default_font();
}

int Control::get_theme_font_size(std::string_view name, std::string_view type) const {
  if (auto s = lookup<int>(name, type,
                           [](const Theme& t, std::string_view ty, std::string_view n) { return t.font_size(ty, n); }))
    return *s;
  for (const Node* n = this; n; n = n->parent())
    if (const auto* c = dynamic_cast<const Control*>(n); c && c->theme_ && c->theme_->default_font_size() > 0)
      return c->theme_->default_font_size();
  if (auto project = ThemeLibrary::instance().project_theme(); project && project->default_font_size() > 0)
    return project->default_font_size();
  return default_theme().default_font_size();
}

std::shared_ptr<StyleBox> Control::get_theme_stylebox(std::string_view name, std::string_view type) const {
  auto box = lookup<std::shared_ptr<StyleBox>>(name, type, [](const Theme& t, std::string_view ty, std::string_view n) {
    auto b = t.stylebox(ty, n);
    return b ? std::optional<std::shared_ptr<StyleBox>>(b) : std::nullopt;
  });
  return box ? *box : StyleBox::empty();
}

// ---- Drawing ----

void Control::draw(Canvas& canvas) {
  std::vector<const Control*> clips;
  for (const Control* a = parent_control(); a; a = a->parent_control())
    if (a->clip_contents()) clips.push_back(a);
  for (auto it = clips.rbegin(); it != clips.rend(); ++it) canvas.push_clip((*it)->screen_rect());
  draw_control(canvas);
  for (size_t i = 0; i < clips.size(); ++i) canvas.pop_clip();
}

void Control::draw_control(Canvas& canvas) {
  if (draw_fn) draw_fn(canvas);
}

// ---- Tree ----

Gui* Control::gui() const { return Gui::of(tree()); }

void Control::on_enter_tree() {
  update_layout();
  notify_parent_container();
}

void Control::on_exit_tree() {
  if (Gui* g = gui()) g->control_exiting(this);
  if (auto* c = dynamic_cast<Container*>(parent()); c && !top_level()) c->queue_sort();
}

void Control::on_visibility_changed() {
  if (!visible()) {
    if (Gui* g = gui()) g->control_exiting(this);
  }
  notify_parent_container();
}

}  // namespace kelvari
