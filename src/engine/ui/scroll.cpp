#include "engine/ui/scroll.h"

#include <algorithm>
#include <cmath>

#include "engine/ui/gui.h"
#include "engine/ui/ui_draw.h"

namespace kelvari {

namespace {

constexpr double kFriction = 6.0;    // per second: how fast a flick slows down
constexpr double kStopSpeed = 20.0;  // px/s below which coasting ends

}  // namespace

// ---- ScrollBar ----

const NodeClass& ScrollBar::static_class() {
  static const NodeClass cls = NodeClass::define<ScrollBar>("ScrollBar", [](NodeClass&) {});
  return cls;
}

ScrollBar::ScrollBar(bool vertical) : vertical_(vertical) {
  set_step(0);
  set_name(vertical ? "VScrollBar" : "HScrollBar");
  set_theme_type_variation(vertical ? "VScrollBar" : "HScrollBar");
}

double ScrollBar::decrement_size() const { return get_theme_constant("arrow_size"); }
double ScrollBar::increment_size() const { return get_theme_constant("arrow_size"); }

double ScrollBar::track_length() const {
  const Vec2 frame = get_theme_stylebox("scroll")->minimum_size();
  const Vec2 thumb = get_theme_stylebox("grabber")->minimum_size();
  const double len =
      (vertical_ ? size().y - frame.y - thumb.y : size().x - frame.x - thumb.x) - decrement_size() - increment_size();
  return std::max(1.0, len);
}

Vec2 ScrollBar::thumb_span() const {
  const auto frame = get_theme_stylebox("scroll");
  const Vec2 thumb_min = get_theme_stylebox("grabber")->minimum_size();
  const double range = max_value() - min_value();
  const double track = track_length();
  const double start =
      decrement_size() + (vertical_ ? frame->margin(kSideTop) : frame->margin(kSideLeft)) + track * ratio();
  double length = vertical_ ? thumb_min.y : thumb_min.x;
  if (range > 0) length += page() / range * track;
  return {start, length};
}

Vec2 ScrollBar::get_minimum_size() const {
  const double t = get_theme_constant("thickness");
  return vertical_ ? Vec2(t, 0) : Vec2(0, t);
}

bool ScrollBar::gui_input(const InputEvent& e) {
  if (Control::gui_input(e)) return true;
  if (e.is_mouse_button(MouseButton::Left)) {
    if (!e.pressed) {
      dragging_ = false;
      return true;
    }
    const Vec2 span = thumb_span();
    const double at = along(e.position);
    if (at >= span.x && at <= span.x + span.y) {
      dragging_ = true;
      drag_from_ = at;
      drag_value_ = value();
    } else {
      set_value(value() + (at < span.x ? -page() : page()));
    }
    return true;
  }
  if (e.type == InputEventType::MouseMotion && dragging_) {
    const double range = max_value() - min_value();
    set_value(drag_value_ + (along(e.position) - drag_from_) / track_length() * range);
    return true;
  }
  return false;
}

void ScrollBar::draw_control(Canvas& canvas) {
  draw_style_box(canvas, *get_theme_stylebox("scroll"), {{}, size()});
  const Vec2 span = thumb_span();
  const Rect2 thumb = vertical_ ? Rect2(0, span.x, size().x, span.y) : Rect2(span.x, 0, span.y, size().y);
  draw_style_box(canvas,
                 *get_theme_stylebox(dragging_      ? "grabber_pressed"
                                     : is_hovered() ? "grabber_highlight"
                                                    : "grabber"),
                 thumb);
  Control::draw_control(canvas);
}

// ---- ScrollContainer ----

const NodeClass& ScrollContainer::static_class() {
  static const NodeClass cls = NodeClass::define<ScrollContainer>("ScrollContainer", [](NodeClass& c) {
    c.property<ScrollContainer>("scroll_horizontal", &ScrollContainer::scroll_horizontal,
                                &ScrollContainer::set_scroll_horizontal);
    c.property<ScrollContainer>("scroll_vertical", &ScrollContainer::scroll_vertical,
                                &ScrollContainer::set_scroll_vertical);
    c.property<ScrollContainer>("horizontal_scroll_mode", &ScrollContainer::horizontal_scroll_mode,
                                &ScrollContainer::set_horizontal_scroll_mode);
    c.names({"disabled", "auto", "always_show", "never_show"});
    c.property<ScrollContainer>("vertical_scroll_mode", &ScrollContainer::vertical_scroll_mode,
                                &ScrollContainer::set_vertical_scroll_mode);
    c.names({"disabled", "auto", "always_show", "never_show"});
    c.property<ScrollContainer>("follow_focus", &ScrollContainer::follow_focus, &ScrollContainer::set_follow_focus);
    c.property<ScrollContainer>("scroll_deadzone", &ScrollContainer::scroll_deadzone,
                                &ScrollContainer::set_scroll_deadzone);
    c.property<ScrollContainer>("scroll_step", &ScrollContainer::scroll_step, &ScrollContainer::set_scroll_step);
    c.property<ScrollContainer>("touch_scroll", &ScrollContainer::touch_scroll, &ScrollContainer::set_touch_scroll);
  });
  return cls;
}

ScrollContainer::ScrollContainer() {
  set_clip_contents(true);
  v_bar_ = make_child<ScrollBar>(true);
  h_bar_ = make_child<ScrollBar>(false);
  for (ScrollBar* bar : {v_bar_, h_bar_}) {
    bar->value_changed.connect([this](double) { queue_sort(); });
    bar->set_meta("internal", true);
  }
}

Control* ScrollContainer::content() const {
  for (Node* n : children())
    if (auto* c = dynamic_cast<Control*>(n); c && c != v_bar_ && c != h_bar_ && !c->top_level()) return c;
  return nullptr;
}

double ScrollContainer::scroll_horizontal() const { return h_bar_->value(); }
void ScrollContainer::set_scroll_horizontal(double v) { h_bar_->set_value(v); }
double ScrollContainer::scroll_vertical() const { return v_bar_->value(); }
void ScrollContainer::set_scroll_vertical(double v) { v_bar_->set_value(v); }

void ScrollContainer::set_horizontal_scroll_mode(ScrollMode m) {
  h_mode_ = m;
  child_changed();
}

void ScrollContainer::set_vertical_scroll_mode(ScrollMode m) {
  v_mode_ = m;
  child_changed();
}

Vec2 ScrollContainer::get_minimum_size() const {
  Vec2 m;
  const Control* c = content();
  const Vec2 cm = c && c->visible() ? c->combined_minimum_size() : Vec2();
  if (h_mode_ == ScrollMode::Disabled) m.x = cm.x;
  if (v_mode_ == ScrollMode::Disabled) m.y = cm.y;
  if (v_mode_ == ScrollMode::AlwaysShow) m.x += v_bar_->combined_minimum_size().x;
  if (h_mode_ == ScrollMode::AlwaysShow) m.y += h_bar_->combined_minimum_size().y;
  return m + get_theme_stylebox("panel")->minimum_size();
}

Vec2 ScrollContainer::visible_size() const {
  Vec2 s = size() - get_theme_stylebox("panel")->minimum_size();
  if (v_bar_->visible()) s.x -= v_bar_->size().x;
  if (h_bar_->visible()) s.y -= h_bar_->size().y;
  return {std::max(0.0, s.x), std::max(0.0, s.y)};
}

void ScrollContainer::sort() {
  Control* c = content();
  const auto panel = get_theme_stylebox("panel");
  const Vec2 inner = size() - panel->minimum_size();
  const Vec2 cm = c && c->visible() ? c->combined_minimum_size() : Vec2();
  const double vt = v_bar_->combined_minimum_size().x, ht = h_bar_->combined_minimum_size().y;
  auto shows = [](ScrollMode m, bool needed) {
    return m == ScrollMode::AlwaysShow || (m == ScrollMode::Auto && needed);
  };
  bool show_v = shows(v_mode_, cm.y > inner.y);
  bool show_h = shows(h_mode_, cm.x > inner.x - (show_v ? vt : 0));
  show_v = shows(v_mode_, cm.y > inner.y - (show_h ? ht : 0));
  const Vec2 view{inner.x - (show_v ? vt : 0), inner.y - (show_h ? ht : 0)};
  v_bar_->set_visible(show_v);
  h_bar_->set_visible(show_h);
  v_bar_->set_rect({panel->margin(kSideLeft) + view.x, panel->margin(kSideTop), vt, view.y});
  h_bar_->set_rect({panel->margin(kSideLeft), panel->margin(kSideTop) + view.y, view.x, ht});
  // Content at least as large as the window; an axis that does not scroll fits it exactly.
  Vec2 cs{std::max(cm.x, view.x), std::max(cm.y, view.y)};
  if (h_mode_ == ScrollMode::Disabled) cs.x = view.x;
  if (v_mode_ == ScrollMode::Disabled) cs.y = view.y;
  v_bar_->set_max(cs.y);
  v_bar_->set_page(view.y);
  h_bar_->set_max(cs.x);
  h_bar_->set_page(view.x);
  if (c && c->visible())
    c->set_rect({panel->margin(kSideLeft) - std::round(h_bar_->value()),
                 panel->margin(kSideTop) - std::round(v_bar_->value()), cs.x, cs.y});
}

void ScrollContainer::ensure_control_visible(Control* control) {
  Control* c = content();
  if (!control || !c || !c->is_ancestor_of(control)) return;
  // Where the control sits inside the content, in the content's own pixels.
  const Vec2 top = c->screen_to_local(control->screen_rect().position);
  const Vec2 bottom = c->screen_to_local(control->screen_rect().end());
  const Vec2 view = visible_size();
  double v = v_bar_->value(), h = h_bar_->value();
  if (top.y < v)
    v = top.y;
  else if (bottom.y > v + view.y)
    v = std::min(top.y, bottom.y - view.y);
  if (top.x < h)
    h = top.x;
  else if (bottom.x > h + view.x)
    h = std::min(top.x, bottom.x - view.x);
  v_bar_->set_value(v);
  h_bar_->set_value(h);
}

void ScrollContainer::scroll_by(Vec2 delta) {
  if (h_mode_ != ScrollMode::Disabled) h_bar_->set_value(h_bar_->value() + delta.x);
  if (v_mode_ != ScrollMode::Disabled) v_bar_->set_value(v_bar_->value() + delta.y);
}

bool ScrollContainer::gui_input(const InputEvent& e) {
  if (Control::gui_input(e)) return true;
  if (e.type == InputEventType::MouseWheel) {
    const double before_v = v_bar_->value(), before_h = h_bar_->value();
    const bool sideways = e.wheel.x != 0 || !v_bar_->visible();
    if (sideways && e.wheel.x == 0)
      scroll_by({-e.wheel.y * step_, 0});
    else
      scroll_by({e.wheel.x * step_, -e.wheel.y * step_});
    return v_bar_->value() != before_v || h_bar_->value() != before_h;
  }
  return false;
}

bool ScrollContainer::touch_active() const {
  if (touch_scroll_) return true;
  Gui* g = gui();
  return g && g->input() && g->input()->has_touchscreen();
}

// Finger drags are watched before any control sees them, so content made of
// buttons still scrolls; once the content follows the finger, the press no
// longer counts as a click.
bool ScrollContainer::on_touch(const InputEvent& e) {
  if (!touch_active() || e.touch_index != 0 || !is_visible_in_tree()) return false;
  if (e.type == InputEventType::ScreenTouch) {
    if (e.pressed) {
      const bool over = Rect2({}, visible_size()).has_point(screen_to_local(e.position));
      armed_ = over;  // a press on a bar is the bar's own
      if (armed_) {
        velocity_ = {};
        press_ = last_ = e.position;
      }
      return false;
    }
    if (drag_scrolling_) {
      end_drag_scroll();
      return true;
    }
    armed_ = false;
    return false;
  }
  if (e.type != InputEventType::ScreenDrag || !armed_) return false;
  if (!drag_scrolling_) {
    if ((e.position - press_).length() <= deadzone_) return false;
    drag_scrolling_ = true;
    if (Gui* g = gui()) g->cancel_mouse_press();
    send_scroll_notice(true);
  }
  const Vec2 step = e.position - last_;
  last_ = e.position;
  scroll_by(-step);
  const double dt = tree() ? std::max(tree()->process_delta(Clock::Real), 1.0 / 60.0) : 1.0 / 60.0;
  velocity_ = -step / dt;
  return true;
}

void ScrollContainer::end_drag_scroll() {
  drag_scrolling_ = false;
  armed_ = false;
  if (velocity_.length() < kStopSpeed) {
    velocity_ = {};
    send_scroll_notice(false);
  }
}

void ScrollContainer::send_scroll_notice(bool begin) {
  std::vector<NodeRef<Control>> all;
  std::vector<Node*> stack{this};
  while (!stack.empty()) {
    Node* n = stack.back();
    stack.pop_back();
    if (auto* c = dynamic_cast<Control*>(n)) all.emplace_back(c);
    for (Node* k : n->children()) stack.push_back(k);
  }
  for (auto& c : all)
    if (c) c->scroll_notified.emit(begin);
  begin ? scroll_started.emit() : scroll_ended.emit();
}

void ScrollContainer::cancel_inertia() {
  const bool coasting = is_coasting() && !drag_scrolling_;
  velocity_ = {};
  if (coasting) send_scroll_notice(false);
}

void ScrollContainer::process(double delta) {
  if (drag_scrolling_ || velocity_ == Vec2()) return;
  const Vec2 before{h_bar_->value(), v_bar_->value()};
  scroll_by(velocity_ * delta);
  velocity_ *= std::max(0.0, 1.0 - kFriction * delta);
  const bool stuck = Vec2(h_bar_->value(), v_bar_->value()) == before;
  if (velocity_.length() < kStopSpeed || stuck) {
    velocity_ = {};
    send_scroll_notice(false);
  }
}

void ScrollContainer::on_enter_tree() {
  Container::on_enter_tree();
  set_process(true);
  if (Gui* g = gui()) {
    focus_connection_ = g->focus_changed.connect([this](Control* f) {
      if (follow_focus_ && f && is_ancestor_of(f)) ensure_control_visible(f);
    });
    touch_connection_ = g->add_input_handler(this, [this](const InputEvent& e) { return on_touch(e); });
  }
}

void ScrollContainer::on_exit_tree() {
  focus_connection_.disconnect();
  touch_connection_.disconnect();
  Container::on_exit_tree();
}

void ScrollContainer::draw_control(Canvas& canvas) {
  draw_style_box(canvas, *get_theme_stylebox("panel"), {{}, size()});
  Control::draw_control(canvas);
}

}  // namespace kelvari
