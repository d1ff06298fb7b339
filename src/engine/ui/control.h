#pragma once
// Control: the base of every interface element. A control is a canvas item
// with a rectangle placed by anchors (fractions of the parent's rectangle) and
// offsets (pixels from those anchors), a minimum size, size flags that
// containers read, a mouse filter, focus settings, drag-and-drop hooks and
// theme lookups.
//
// Input reaches a control through the Gui of its tree (gui.h): `gui_input`
// gets pointer events over it and key or pad events while it has focus, in
// its own coordinates. Returning true consumes the event.

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/dict.h"
#include "engine/core/signal.h"
#include "engine/input/input_event.h"
#include "engine/render/scene_renderer.h"
#include "engine/scene/canvas_item.h"
#include "engine/ui/theme.h"

namespace kelvari {

class Gui;
class Canvas;

enum class MouseFilter { STOP, PASS, IGNORE };
// None: never focused. Click: by pointer and code only. All: also by keys and pads.
enum class FocusMode { NONE, CLICK, ALL };
enum class CursorShape { ARROW, I_BEAM, POINTING_HAND, CROSS, WAIT, BUSY, DRAG, CAN_DROP, FORBIDDEN, MOVE, COUNT };

// Size flags, as containers read them.
enum SizeFlags : int {
  SIZE_SHRINK_BEGIN = 0,
  SIZE_FILL = 1,
  SIZE_EXPAND = 2,
  SIZE_EXPAND_FILL = 3,
  SIZE_SHRINK_CENTER = 4,
  SIZE_SHRINK_END = 8,
};

enum class LayoutPreset {
  TOP_LEFT,
  TOP_RIGHT,
  BOTTOM_LEFT,
  BOTTOM_RIGHT,
  CENTER,
  FULL_RECT,
  TOP_WIDE,
  BOTTOM_WIDE,
  CENTER_TOP,
  CENTER_BOTTOM
};

class Control : public CanvasItem, public CanvasDrawable {
  KELVARI_NODE(Control, CanvasItem)

 public:
  Control();
  explicit Control(std::string name);
  ~Control() override;

  // ---- Layout ----
  double anchor(Side side) const { return _anchors[side]; }
  double offset(Side side) const { return _offsets[side]; }
  // Moving an anchor keeps the offset unless `keep_rect`, which moves the
  // offset so the rectangle stays where it is.
  void set_anchor(Side side, double value, bool keep_rect = false);
  void set_offset(Side side, double value);
  void set_anchors_preset(LayoutPreset preset, bool keep_rect = false);
  // Anchors and offsets of the preset for the current size (FullRect fills the parent).
  void set_anchors_and_offsets_preset(LayoutPreset preset);

  // The rectangle in the parent's coordinates.
  // Containers lay their children out once a frame; every read of a rectangle
  // settles what is pending first, so a caller that reads back at once sees
  // the laid-out values.
  Vec2 position() const {
    settle_layout();
    return _position;
  }
  Vec2 size() const {
    settle_layout();
    return _size;
  }
  Rect2 rect() const {
    settle_layout();
    return {_position, _size};
  }
  void set_position(Vec2 p);
  void set_size(Vec2 s);
  // Both at once (what containers do to their children).
  void set_rect(const Rect2& r);
  // Shrinks to the minimum size (a popup fitted to its content).
  void reset_size() { set_size(combined_minimum_size()); }
  // Where it is drawn: top-left corner and size on the canvas or screen.
  Vec2 global_position() const;
  void set_global_position(Vec2 p);
  Rect2 global_rect() const;
  Rect2 screen_rect() const;
  // A screen point in this control's coordinates.
  Vec2 screen_to_local(Vec2 screen_point) const;

  Vec2 pivot_offset() const { return _pivot; }
  void set_pivot_offset(Vec2 p) { _pivot = p; }
  Vec2 scale() const { return _scale; }
  void set_scale(Vec2 s) { _scale = s; }
  double rotation() const { return _rotation; }
  void set_rotation(double radians) { _rotation = radians; }
  Transform2D local_transform() const override;

  // ---- Minimum size ----
  Vec2 custom_minimum_size() const { return _custom_min; }
  void set_custom_minimum_size(Vec2 s);
  // What the control's content needs (text, style box, children for containers).
  virtual Vec2 get_minimum_size() const { return {}; }
  // The larger of the two, per axis.
  Vec2 combined_minimum_size() const;
  // Call when `get_minimum_size` changed: the control grows if needed and the
  // parent container lays out again.
  void update_minimum_size();
  // Forgets the measured minimum of this control and of every control above it,
  // without laying anything out.
  void invalidate_minimum_size();

  int h_size_flags() const { return _h_flags; }
  int v_size_flags() const { return _v_flags; }
  void set_h_size_flags(int f);
  void set_v_size_flags(int f);
  double stretch_ratio() const { return _stretch_ratio; }
  void set_stretch_ratio(double r);

  bool clip_contents() const { return _clip_contents; }
  void set_clip_contents(bool on) { _clip_contents = on; }

  // ---- Pointer ----
  MouseFilter mouse_filter() const { return _mouse_filter; }
  void set_mouse_filter(MouseFilter f) { _mouse_filter = f; }
  // Whether a point (own coordinates) counts as over the control. A custom
  // test (`hit_test`) may widen or narrow the rectangle.
  virtual bool has_point(Vec2 local) const;
  std::function<bool(Vec2)> hit_test;
  CursorShape default_cursor_shape() const { return _cursor_shape; }
  void set_default_cursor_shape(CursorShape s) { _cursor_shape = s; }
  virtual CursorShape cursor_shape_at(Vec2 local) const;
  bool is_hovered() const;
  const std::string& tooltip_text() const { return _tooltip; }
  void set_tooltip_text(std::string t) { _tooltip = std::move(t); }

  // ---- Input ----
  virtual bool gui_input(const InputEvent& event);
  // Extra handlers run after `gui_input` declined the event; true consumes it.
  // Scripts and assists attach here without subclassing.
  Connection add_input_hook(std::function<bool(const InputEvent&)> hook);

  // ---- Focus ----
  FocusMode focus_mode() const { return _focus_mode; }
  void set_focus_mode(FocusMode m);
  bool has_focus() const;
  void grab_focus();
  void release_focus();
  // Neighbour paths relative to this control; a path to itself keeps focus here.
  const std::string& focus_neighbor(Side side) const { return _neighbors[side]; }
  void set_focus_neighbor(Side side, std::string path) { _neighbors[side] = std::move(path); }
  const std::string& focus_next() const { return _focus_next; }
  void set_focus_next(std::string path) { _focus_next = std::move(path); }
  const std::string& focus_previous() const { return _focus_prev; }
  void set_focus_previous(std::string path) { _focus_prev = std::move(path); }
  // Visible in the tree, in a tree, and not told to refuse focus.
  bool can_take_focus(bool by_keys) const;
  // A focus scope (a modal popup, a dialog, the root of a layer) keeps keyboard and pad
  // focus inside itself while it is the topmost one shown; when it closes, focus goes
  // back to where it was before the scope opened.
  bool focus_scope() const { return _focus_scope; }
  void set_focus_scope(bool on);

  // ---- Drag and drop ----
  // The data a drag from here carries (null: no drag). `at` is in own coordinates.
  virtual Variant get_drag_data(Vec2 at);
  virtual bool can_drop_data(Vec2 at, const Variant& data);
  virtual void drop_data(Vec2 at, const Variant& data);
  // Hooks for controls built from scene files rather than subclasses.
  std::function<Variant(Vec2)> drag_data_fn;
  std::function<bool(Vec2, const Variant&)> can_drop_fn;
  std::function<void(Vec2, const Variant&)> drop_fn;
  // From inside get_drag_data: the preview that follows the pointer. Its
  // position is its offset from the pointer.
  void set_drag_preview(std::unique_ptr<Control> preview);
  // Starts a drag from code (a controller pick-up).
  void force_drag(Variant data, std::unique_ptr<Control> preview);

  // ---- Theme ----
  const std::shared_ptr<Theme>& theme() const { return _theme; }
  void set_theme(std::shared_ptr<Theme> theme);
  const std::string& theme_type_variation() const { return _type_variation; }
  void set_theme_type_variation(std::string type);

  void add_theme_color_override(const std::string& name, Color c);
  void add_theme_constant_override(const std::string& name, int v);
  void add_theme_font_override(const std::string& name, std::string font);
  void add_theme_font_size_override(const std::string& name, int size);
  void add_theme_stylebox_override(const std::string& name, std::shared_ptr<StyleBox> box);
  void remove_theme_override(Theme::Item item, const std::string& name);

  // Looked up in the overrides, the themes of this control and its ancestors,
  // the project theme and the engine's defaults, for this control's types
  // (its type variation, its class, its base classes) or `type` when given.
  Color get_theme_color(std::string_view name, std::string_view type = {}) const;
  int get_theme_constant(std::string_view name, std::string_view type = {}) const;
  std::string get_theme_font(std::string_view name = "font", std::string_view type = {}) const;
  int get_theme_font_size(std::string_view name = "font_size", std::string_view type = {}) const;
  std::shared_ptr<StyleBox> get_theme_stylebox(std::string_view name, std::string_view type = {}) const;

  // ---- Drawing ----
  // Called by the scene renderer (which has set the transform and modulate):
  // clips to the ancestors that clip their contents and draws the control.
  void draw(Canvas& canvas) final;
  // The control's own looks in its coordinates; children draw themselves afterwards.
  virtual void draw_control(Canvas& canvas);
  std::function<void(Canvas&)> draw_fn;  // extra drawing on top of the control's own

  // ---- Tree helpers ----
  Gui* gui() const;
  Control* parent_control() const;
  // The rectangle this control's anchors refer to (the parent control's, or the viewport's).
  Vec2 parent_area_size() const;

  // ---- Notifications ----
  Signal<> resized;
  Signal<> minimum_size_changed;
  Signal<> size_flags_changed;
  Signal<> focus_entered;
  Signal<> focus_exited;
  Signal<> mouse_entered;
  Signal<> mouse_exited;
  Signal<> theme_changed;
  Signal<InputEvent> gui_event;  // every event handed to this control
  // Sent to every control in the tree when any drag ends (true: it was dropped).
  Signal<bool> drag_end_notified;
  // A scroll container around this control started (true) or stopped (false)
  // following a finger.
  Signal<bool> scroll_notified;

  // Called by the Gui; subclasses override the `on_` hooks.
  void notify_mouse_enter();
  void notify_mouse_exit();
  void notify_focus_enter();
  void notify_focus_exit();
  void notify_drag_end(bool dropped);
  void propagate_theme_changed();
  // Lays this control out again from its anchors (its parent moved or resized).
  void update_layout();
  // Runs the container layouts queued since the last one (the tree does it
  // once a frame, before drawing; reads of geometry do it on demand).
  static void settle_layout() {
    if (_layout_pending) flush_pending_layout();
  }
  static void flush_pending_layout();

 protected:
  // Set when a container queues its layout; cleared by the flush.
  static inline bool _layout_pending = false;

  virtual void on_resized() {}
  virtual void on_theme_changed() {}
  virtual void on_focus_enter() {}
  virtual void on_focus_exit() {}
  virtual void on_mouse_enter() {}
  virtual void on_mouse_exit() {}
  virtual void on_drag_end(bool dropped) { (void)dropped; }
  void on_enter_tree() override;
  void on_exit_tree() override;
  void on_visibility_changed() override;
  // Tells the parent container that this child needs laying out again.
  void notify_parent_container();

  // The theme types of this control's class chain, most derived first.
  const std::vector<std::string>& class_theme_types() const;

 private:
  template <class T, class Get>
  std::optional<T> lookup(std::string_view name, std::string_view type, Get get) const;
  void apply_rect(Vec2 pos, Vec2 size);
  void set_offsets_from_rect(Vec2 pos, Vec2 size);

  std::array<double, 4> _anchors{0, 0, 0, 0};
  std::array<double, 4> _offsets{0, 0, 0, 0};
  Vec2 _position;
  Vec2 _size;
  Vec2 _pivot;
  Vec2 _scale{1, 1};
  double _rotation = 0;
  Vec2 _custom_min;
  int _h_flags = SIZE_FILL;
  int _v_flags = SIZE_FILL;
  double _stretch_ratio = 1.0;
  bool _clip_contents = false;
  int _layout_depth = 0;
  // Layout asks every child for its minimum many times a frame; a nested box
  // would otherwise re-measure its whole subtree on each question.
  mutable Vec2 _min_cache;
  mutable bool _min_cache_valid = false;
  MouseFilter _mouse_filter = MouseFilter::STOP;
  FocusMode _focus_mode = FocusMode::NONE;
  bool _focus_scope = false;
  CursorShape _cursor_shape = CursorShape::ARROW;
  std::string _tooltip;
  std::array<std::string, 4> _neighbors;
  std::string _focus_next;
  std::string _focus_prev;
  std::shared_ptr<Theme> _theme;
  ScopedConnection _theme_connection;
  std::string _type_variation;
  Theme _overrides;  // the type is "" for every override
  struct InputHook;
  std::vector<std::shared_ptr<InputHook>> _hooks;
};

// The first ancestor (or the node itself) of type T, or null.
template <class T>
T* find_ancestor(Node* n) {
  for (; n; n = n->parent())
    if (auto* t = dynamic_cast<T*>(n)) return t;
  return nullptr;
}

}  // namespace kelvari
