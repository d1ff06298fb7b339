#pragma once
// The Gui of a scene tree: where interface input is routed, and where focus,
// hover, mouse capture, drag and drop and the pointer's shape live.
//
// Every event passes three stages, each of which may consume it:
//   1. input handlers (a screen's hook that must see events before any
//      control: a blocking popup taking pad events), topmost node first;
//   2. the controls: pointer events go to the control under the pointer (or
//      the one that captured the mouse with a press) and bubble up through
//      parents whose mouse filter is Pass; key and pad events go to the focus
//      owner and bubble up its parents; what no control takes then moves focus
//      (directions, next and previous);
//   3. unhandled handlers (screen hotkeys), topmost node first.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/signal.h"
#include "engine/input/action_map.h"
#include "engine/input/input.h"
#include "engine/scene/scene_tree.h"
#include "engine/ui/control.h"

namespace kelvari {

enum class InputStage { INPUT, UNHANDLED };

struct CustomCursor {
  std::string image;  // resource path of the pointer picture
  Vec2 hotspot;       // the picture's point that sits on the pointer position
};

class Gui {
 public:
  // `input` supplies the action map and the held state; without one the Gui
  // keeps its own default action map.
  explicit Gui(SceneTree& tree, Input* input = nullptr);
  ~Gui();
  Gui(const Gui&) = delete;
  Gui& operator=(const Gui&) = delete;

  static Gui* of(const SceneTree* tree);
  SceneTree& tree() { return _tree; }
  Input* input() const { return _input; }
  const ActionMap& actions() const { return _input ? _input->actions() : _own_actions; }

  // ---- Routing ----
  // One event through the three stages; true when something consumed it.
  bool push_input(const InputEvent& event);
  // A platform event: expanded by pointer emulation, fed to the input state,
  // and each resulting event pushed.
  bool handle_platform_event(const InputEvent& event);
  Connection add_input_handler(Node* owner, std::function<bool(const InputEvent&)> handler,
                               InputStage stage = InputStage::INPUT);

  // ---- Focus ----
  Control* focus_owner() const { return _focus.get(); }
  void set_focus(Control* control);
  void release_focus();
  // Whether focus should be drawn: it moved by keys, pads or code, not by a click.
  bool focus_visible() const { return _focus_visible; }
  void set_focus_visible(bool on) { _focus_visible = on; }
  // Moves focus from the owner; false when there is nowhere to go.
  bool move_focus(Side direction);
  bool focus_next();
  bool focus_previous();
  // Where focus would go (no move), from `from`.
  Control* find_neighbor(Control* from, Side direction) const;
  Control* find_next(Control* from, bool forward) const;
  Signal<Control*> focus_changed;
  // The topmost shown focus scope, which keyboard and pad moves stay inside (null: the
  // whole tree).
  Control* active_focus_scope() const;

  // Pad directions (buttons and sticks) move focus once per push; held, they move again
  // after `nav_repeat_delay` seconds and then `nav_repeat_rate` times a second (real
  // time, so a paused game still navigates).
  double nav_repeat_delay = 0.4;
  double nav_repeat_rate = 8.0;

  // ---- Pointer ----
  Vec2 mouse_position() const { return _mouse; }
  Control* hovered() const { return _hovered.get(); }
  Control* mouse_capture() const { return _capture.get(); }
  // The topmost control under a screen point that takes pointer input.
  Control* control_at(Vec2 screen_point) const;
  // The captured press ends without a click (its control hears a canceled release).
  void cancel_mouse_press();
  // Pointer travel before a press becomes a drag.
  double drag_threshold = 6.0;

  // ---- Tooltips ----
  // The `tooltip_text` of the control under the pointer (or of its nearest ancestor
  // that has one) shows in a panel once the pointer has rested `tooltip_delay`
  // seconds (real time). The panel sits beside the pointer, inside the viewport, and
  // goes when the pointer leaves that control or anything is pressed; it comes back
  // only after the pointer has left and returned. Its looks are the theme types
  // "TooltipPanel" (style box "panel") and "TooltipLabel" (font, size, colour).
  double tooltip_delay = 0.5;
  // Lines wider than this wrap.
  double tooltip_max_width = 280;
  // The shown panel, or null.
  Control* tooltip() const { return _tooltip.get(); }
  void hide_tooltip();

  // ---- Drag and drop ----
  bool is_dragging() const { return _dragging; }
  const Variant& drag_data() const { return _drag_data; }
  Control* drag_source() const { return _drag_source.get(); }
  Control* drag_preview() const { return _preview.get(); }
  void set_drag_preview(std::unique_ptr<Control> preview);
  void start_drag(Control* source, Variant data, std::unique_ptr<Control> preview);
  // Ends a drag without a drop.
  void cancel_drag();
  Signal<Variant> drag_started;
  Signal<bool> drag_ended;  // true when dropped on a target

  // ---- Pointer shape ----
  CursorShape cursor_shape() const { return _cursor; }
  Signal<CursorShape> cursor_shape_changed;
  void set_custom_cursor(CursorShape shape, std::string image, Vec2 hotspot);
  void clear_custom_cursor(CursorShape shape);
  const CustomCursor* custom_cursor(CursorShape shape) const;
  bool cursor_visible() const { return _cursor_visible; }
  void set_cursor_visible(bool on);
  // After any custom cursor or visibility change; the window layer applies it.
  Signal<> cursor_changed;

  // Lays the controls that fill the screen out again (the viewport changed size).
  void refresh_layout();

  // Every visible control of the tree that takes pointer input, topmost first.
  // Kept between events until the tree's order or drawing order changes.
  const std::vector<Control*>& controls_topmost_first() const;

  // Used by controls.
  void control_exiting(Control* control);

 private:
  struct Handler;
  bool run_handlers(InputStage stage, const InputEvent& event);
  bool route_pointer(const InputEvent& event);
  bool route_focus(const InputEvent& event);
  bool deliver(Control* target, const InputEvent& event, bool bubble_pointer);
  bool navigate(const InputEvent& event);
  void update_hover(Vec2 screen_point);
  void update_drag_target(Vec2 screen_point);
  void finish_drag(Vec2 screen_point, bool drop);
  void set_cursor(CursorShape shape);
  void place_preview();
  void update_tooltip(double delta);
  void show_tooltip(Control* source);
  std::vector<Control*> focusable_in_order() const;
  // Opens the topmost scope (focus moves into it) and closes scopes that were hidden or
  // freed (focus goes back to where it was before each).
  void sync_focus_scopes();
  void close_scopes_inside(const Control* leaving);
  bool navigate_pad(const InputEvent& event, Side side, const char* action);
  void repeat_pad_moves(double delta);

  SceneTree& _tree;
  Input* _input;
  ActionMap _own_actions;
  std::vector<std::shared_ptr<Handler>> _handlers;
  ScopedConnection _frame_connection;

  NodeRef<Control> _focus;
  struct FocusScope {
    NodeRef<Control> scope;
    NodeRef<Control> previous;  // the focus owner when the scope opened
  };
  std::vector<FocusScope> _scopes;  // innermost last
  bool _syncing_scopes = false;
  // Per direction: the pad inputs holding it, and the time to its next repeat.
  struct PadDirection {
    std::vector<uint64_t> held;
    double until_repeat = 0;
  };
  PadDirection _pad_directions[4];
  ScopedConnection _repeat_connection;
  ScopedConnection _layout_connection;
  NodeRef<Control> _hovered;
  NodeRef<Control> _capture;
  uint32_t _capture_buttons = 0;
  Vec2 _mouse;
  bool _focus_visible = false;

  // Drag state: a press that may become a drag, then the drag itself.
  NodeRef<Control> _press_source;
  Vec2 _press_position;
  bool _drag_attempted = false;
  bool _dragging = false;
  Variant _drag_data;
  NodeRef<Control> _drag_source;
  NodeRef<Control> _preview;
  NodeRef<Node> _preview_layer;
  NodeRef<Control> _tooltip_source;  // the control whose tooltip the pointer rests on
  NodeRef<Control> _tooltip;
  NodeRef<Node> _tooltip_layer;
  double _tooltip_rest = 0;          // seconds the pointer has rested on the source
  bool _tooltip_suppressed = false;  // pressed since the pointer came to the source
  mutable std::vector<Control*> _pick_order;
  mutable uint64_t _pick_order_version = 0;
  mutable uint64_t _pick_canvas_version = 0;
  // The topmost scope shown, found again only when the tree's order or drawing
  // order changed (scopes are looked for every frame).
  mutable Control* _active_scope = nullptr;
  mutable uint64_t _scope_order_version = 0;
  mutable uint64_t _scope_canvas_version = 0;
  bool _can_drop_here = false;

  CursorShape _cursor = CursorShape::ARROW;
  std::map<CursorShape, CustomCursor> _custom_cursors;
  bool _cursor_visible = true;
};

}  // namespace kelvari
