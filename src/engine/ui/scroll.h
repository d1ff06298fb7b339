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
  bool vertical() const { return vertical_; }

  // The geometry along the bar: arrows at both ends, the track between them.
  double decrement_size() const;
  double increment_size() const;
  // The travel of the thumb: the bar's length less its frame, arrows and the thumb's own frame.
  double track_length() const;
  // Start and length of the thumb along the bar.
  Vec2 thumb_span() const;
  bool is_dragging_thumb() const { return dragging_; }

  Vec2 get_minimum_size() const override;
  bool gui_input(const InputEvent& event) override;
  void draw_control(Canvas& canvas) override;

 private:
  double along(Vec2 p) const { return vertical_ ? p.y : p.x; }
  bool vertical_ = true;
  bool dragging_ = false;
  double drag_from_ = 0;
  double drag_value_ = 0;
};

class ScrollContainer : public Container {
  KELVARI_NODE(ScrollContainer, Container)

 public:
  enum class ScrollMode { Disabled, Auto, AlwaysShow, NeverShow };

  ScrollContainer();
  explicit ScrollContainer(std::string name) : ScrollContainer() { set_name(std::move(name)); }

  double scroll_horizontal() const;
  void set_scroll_horizontal(double v);
  double scroll_vertical() const;
  void set_scroll_vertical(double v);
  ScrollMode horizontal_scroll_mode() const { return h_mode_; }
  void set_horizontal_scroll_mode(ScrollMode m);
  ScrollMode vertical_scroll_mode() const { return v_mode_; }
  void set_vertical_scroll_mode(ScrollMode m);
  bool follow_focus() const { return follow_focus_; }
  void set_follow_focus(bool on) { follow_focus_ = on; }
  // Pixels a finger travels before the content follows it.
  double scroll_deadzone() const { return deadzone_; }
  void set_scroll_deadzone(double px) { deadzone_ = px; }
  // Pixels one wheel step scrolls.
  double scroll_step() const { return step_; }
  void set_scroll_step(double px) { step_ = px; }
  // Finger dragging of the content even without a touchscreen.
  bool touch_scroll() const { return touch_scroll_; }
  void set_touch_scroll(bool on) { touch_scroll_ = on; }

  ScrollBar* v_scroll_bar() const { return v_bar_; }
  ScrollBar* h_scroll_bar() const { return h_bar_; }
  // The child that scrolls (the first control that is not a bar).
  Control* content() const;
  // The size of the window onto the content (less the bars that show).
  Vec2 visible_size() const;

  // Scrolls the least needed for `control` (inside the content) to show whole.
  void ensure_control_visible(Control* control);
  bool is_drag_scrolling() const { return drag_scrolling_; }
  // Tells this container and every control inside it that a finger scroll
  // began or ended (`scroll_notified`), and emits `scroll_started` or `scroll_ended`.
  void send_scroll_notice(bool begin);
  bool is_coasting() const { return velocity_ != Vec2(); }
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

  ScrollBar* v_bar_ = nullptr;
  ScrollBar* h_bar_ = nullptr;
  ScrollMode h_mode_ = ScrollMode::Auto;
  ScrollMode v_mode_ = ScrollMode::Auto;
  bool follow_focus_ = false;
  double deadzone_ = 8;
  double step_ = 80;
  bool touch_scroll_ = false;
  // Finger dragging.
  bool armed_ = false;
  bool drag_scrolling_ = false;
  Vec2 press_;
  Vec2 last_;
  Vec2 velocity_;
  ScopedConnection focus_connection_;
  ScopedConnection touch_connection_;
};

}  // namespace kelvari
