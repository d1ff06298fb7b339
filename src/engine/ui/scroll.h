#pragma once
// Scrolling: scroll bars and the scroll container. The container shows one
// content child through a window, moves it by the wheel, by its bars, by a
// finger dragging the content (with a dead zone, then inertia), and keeps a
// focused control inside it visible when asked to follow focus.

#include "engine/core/signal.h"
#include "engine/ui/container.h"
#include "engine/ui/widgets.h"

namespace kelvari {

class ScrollBar : public Range {
  KELVARI_NODE(ScrollBar, Range)

 public:
  ScrollBar() : ScrollBar(true) {}
  explicit ScrollBar(bool vertical);
  bool vertical() const { return _vertical; }

  // The geometry along the bar: arrows at both ends, the track between them.
  double decrement_size() const;
  double increment_size() const;
  // The travel of the thumb: the bar's length less its frame, arrows and the thumb's own frame.
  double track_length() const;
  // Start and length of the thumb along the bar.
  Vec2 thumb_span() const;
  bool is_dragging_thumb() const { return _dragging; }

  Vec2 get_minimum_size() const override;
  bool gui_input(const InputEvent& event) override;
  void draw_control(Canvas& canvas) override;

 private:
  double along(Vec2 p) const { return _vertical ? p.y : p.x; }
  bool _vertical = true;
  bool _dragging = false;
  double _drag_from = 0;
  double _drag_value = 0;
};

class ScrollContainer : public Container {
  KELVARI_NODE(ScrollContainer, Container)

 public:
  enum class ScrollMode { DISABLED, AUTO, ALWAYS_SHOW, NEVER_SHOW };

  ScrollContainer();
  explicit ScrollContainer(std::string name) : ScrollContainer() { set_name(std::move(name)); }

  double scroll_horizontal() const;
  void set_scroll_horizontal(double v);
  double scroll_vertical() const;
  void set_scroll_vertical(double v);
  ScrollMode horizontal_scroll_mode() const { return _h_mode; }
  void set_horizontal_scroll_mode(ScrollMode m);
  ScrollMode vertical_scroll_mode() const { return _v_mode; }
  void set_vertical_scroll_mode(ScrollMode m);
  bool follow_focus() const { return _follow_focus; }
  void set_follow_focus(bool on) { _follow_focus = on; }
  // Pixels a finger travels before the content follows it.
  double scroll_deadzone() const { return _deadzone; }
  void set_scroll_deadzone(double px) { _deadzone = px; }
  // Pixels one wheel step scrolls.
  double scroll_step() const { return _step; }
  void set_scroll_step(double px) { _step = px; }
  // Finger dragging of the content even without a touchscreen.
  bool touch_scroll() const { return _touch_scroll; }
  void set_touch_scroll(bool on) { _touch_scroll = on; }

  ScrollBar* v_scroll_bar() const { return _v_bar; }
  ScrollBar* h_scroll_bar() const { return _h_bar; }
  // The child that scrolls (the first control that is not a bar).
  Control* content() const;
  // The size of the window onto the content (less the bars that show).
  Vec2 visible_size() const;

  // Scrolls the least needed for `control` (inside the content) to show whole.
  void ensure_control_visible(Control* control);
  bool is_drag_scrolling() const { return _drag_scrolling; }
  // Tells this container and every control inside it that a finger scroll
  // began or ended (`scroll_notified`), and emits `scroll_started` or `scroll_ended`.
  void send_scroll_notice(bool begin);
  bool is_coasting() const { return _velocity != Vec2(); }
  void cancel_inertia();

  Signal<> scroll_started;
  Signal<> scroll_ended;

  Vec2 get_minimum_size() const override;
  bool gui_input(const InputEvent& event) override;
  void draw_control(Canvas& canvas) override;

 protected:
  void sort() override;
  void on_enter_tree() override;
  void on_exit_tree() override;
  void process(double delta) override;

 private:
  bool touch_active() const;
  bool on_touch(const InputEvent& event);
  void scroll_by(Vec2 delta);
  void end_drag_scroll();

  ScrollBar* _v_bar = nullptr;
  ScrollBar* _h_bar = nullptr;
  ScrollMode _h_mode = ScrollMode::AUTO;
  ScrollMode _v_mode = ScrollMode::AUTO;
  bool _follow_focus = false;
  double _deadzone = 8;
  double _step = 80;
  bool _touch_scroll = false;
  // Finger dragging.
  bool _armed = false;
  bool _drag_scrolling = false;
  Vec2 _press;
  Vec2 _last;
  Vec2 _velocity;
  ScopedConnection _focus_connection;
  ScopedConnection _touch_connection;
};

}  // namespace kelvari
