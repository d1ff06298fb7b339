/*
 * Keeps the scroll position in the values of two bars and derives the content's place from them.
 * The wheel, a dragged thumb, a finger and a focus change all end in setting a bar's value; that
 * queues a sort, and sort() moves the content to match. sort() in turn sets the bars' ranges from
 * the content's size, which is why the accessors settle the layout before they touch a value. A
 * finger drag runs through on_touch(), which leaves a velocity for process() to spend once the
 * finger lifts.
 */
#include "engine/ui/scroll.h"

#include <algorithm>
#include <cmath>

#include "engine/ui/gui.h"
#include "engine/ui/ui_draw.h"

namespace kelvari {

namespace {

constexpr double FRICTION = 6.0;     // per second: how fast a flick slows down
constexpr double STOP_SPEED = 20.0;  // px/s below which coasting ends

}  // namespace

// ---- ScrollBar ----

const NodeClass& ScrollBar::static_class() {
  static const NodeClass cls = NodeClass::define<ScrollBar>("ScrollBar", [](NodeClass&) {});
  return cls;
}

// The name and the theme variation both follow the direction, which has no setter and so stays as
// built.
ScrollBar::ScrollBar(bool vertical) : _vertical(vertical) {
  set_step(0);
  set_name(vertical ? "VScrollBar" : "HScrollBar");
  set_theme_type_variation(vertical ? "VScrollBar" : "HScrollBar");
}

double ScrollBar::decrement_size() const { return get_theme_constant("arrow_size"); }
double ScrollBar::increment_size() const { return get_theme_constant("arrow_size"); }

// The thumb's own frame comes off because thumb_span() adds it back as the thumb's shortest
// length. A bar 120 long with frames of 4 and 6 and arrows of 10 leaves 120 - 4 - 6 - 10 - 10 =
// 90. The floor of 1 keeps the division in gui_input() valid on a bar too short for its parts.
double ScrollBar::track_length() const {
  const Vec2 frame = get_theme_stylebox("scroll")->minimum_size();
  const Vec2 thumb = get_theme_stylebox("grabber")->minimum_size();
  const double len =
      (_vertical ? size().y - frame.y - thumb.y : size().x - frame.x - thumb.x) - decrement_size() - increment_size();
  return std::max(1.0, len);
}

// With a track of 90, a thumb frame of 6, a range of 300 and a page of 100, the thumb is 6 + 100 /
// 300 * 90 = 36 long. An empty range leaves just the frame, and the test also avoids dividing by
// zero.
Vec2 ScrollBar::thumb_span() const {
  const auto frame = get_theme_stylebox("scroll");
  const Vec2 thumb_min = get_theme_stylebox("grabber")->minimum_size();
  const double range = max_value() - min_value();
  const double track = track_length();
  const double start =
      decrement_size() + (_vertical ? frame->margin(SIDE_TOP) : frame->margin(SIDE_LEFT)) + track * ratio();
  double length = _vertical ? thumb_min.y : thumb_min.x;
  if (range > 0) length += page() / range * track;
  return {start, length};
}

// Asks for thickness across the bar alone; the length is whatever the layout gives.
Vec2 ScrollBar::get_minimum_size() const {
  const double t = get_theme_constant("thickness");
  return _vertical ? Vec2(t, 0) : Vec2(0, t);
}

bool ScrollBar::gui_input(const InputEvent& e) {
  if (Control::gui_input(e)) return true;
  if (e.is_mouse_button(MouseButton::LEFT)) {
    // A release is taken wherever it falls, even if no thumb was held.
    if (!e.pressed) {
      _dragging = false;
      return true;
    }
    const Vec2 span = thumb_span();
    const double at = along(e.position);
    if (at >= span.x && at <= span.x + span.y) {
      _dragging = true;
      // The drag is measured from the press, not from the last motion, so whatever set_value()
      // does to a value cannot add up over the drag.
      _drag_from = at;
      _drag_value = value();
    } else {
      // A press beside the thumb moves one page towards the pointer. The arrows have no step of
      // their own: they lie before and after the thumb, so a press there pages too.
      set_value(value() + (at < span.x ? -page() : page()));
    }
    return true;
  }
  if (e.type == InputEventType::MOUSE_MOTION && _dragging) {
    const double range = max_value() - min_value();
    // On a track of 90 with a range of 300, a drag of 9 px adds 9 / 90 * 300 = 30 to the value
    // held at the press.
    set_value(_drag_value + (along(e.position) - _drag_from) / track_length() * range);
    return true;
  }
  return false;
}

void ScrollBar::draw_control(Canvas& canvas) {
  draw_style_box(canvas, *get_theme_stylebox("scroll"), {{}, size()});
  const Vec2 span = thumb_span();
  const Rect2 thumb = _vertical ? Rect2(0, span.x, size().x, span.y) : Rect2(span.x, 0, span.y, size().y);
  draw_style_box(canvas,
                 *get_theme_stylebox(_dragging      ? "grabber_pressed"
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
    // Must list the names in the order of the ScrollMode enumerators.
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
  _v_bar = make_child<ScrollBar>(true);
  _h_bar = make_child<ScrollBar>(false);
  for (ScrollBar* bar : {_v_bar, _h_bar}) {
    // The bars never move the content themselves; the queued sort reads their values and places
    // it.
    bar->value_changed.connect([this](double) { queue_sort(); });
    bar->set_meta("internal", true);
  }
}

// A hidden child still counts as the content, so callers check visible() themselves. Returns null
// when there is no such child.
Control* ScrollContainer::content() const {
  for (Node* n : children())
    if (auto* c = node_cast<Control>(n); c && c != _v_bar && c != _h_bar && !c->top_level()) return c;
  return nullptr;
}

// The bars' ranges come from the layout: a value read or set right after the
// content changed must see the content's new size.
double ScrollContainer::scroll_horizontal() const {
  settle_layout();
  return _h_bar->value();
}
void ScrollContainer::set_scroll_horizontal(double v) {
  settle_layout();
  _h_bar->set_value(v);
}
double ScrollContainer::scroll_vertical() const {
  settle_layout();
  return _v_bar->value();
}
void ScrollContainer::set_scroll_vertical(double v) {
  settle_layout();
  _v_bar->set_value(v);
}

void ScrollContainer::set_horizontal_scroll_mode(ScrollMode m) {
  _h_mode = m;
  child_changed();
  // Whether a bar shows is read at once (a hidden bar takes no input).
  sort_now();
}

void ScrollContainer::set_vertical_scroll_mode(ScrollMode m) {
  _v_mode = m;
  child_changed();
  // Whether a bar shows is read at once (a hidden bar takes no input).
  sort_now();
}

Vec2 ScrollContainer::get_minimum_size() const {
  Vec2 m;
  // The content counts only along an axis that does not scroll: measuring a long
  // list for nothing on every change of one of its rows adds up.
  const Control* c = content();
  const bool needs_content = _h_mode == ScrollMode::DISABLED || _v_mode == ScrollMode::DISABLED;
  const Vec2 cm = needs_content && c && c->visible() ? c->combined_minimum_size() : Vec2();
  if (_h_mode == ScrollMode::DISABLED) m.x = cm.x;
  if (_v_mode == ScrollMode::DISABLED) m.y = cm.y;
  // A vertical bar costs width and a horizontal one costs height, hence the crossed axes.
  if (_v_mode == ScrollMode::ALWAYS_SHOW) m.x += _v_bar->combined_minimum_size().x;
  if (_h_mode == ScrollMode::ALWAYS_SHOW) m.y += _h_bar->combined_minimum_size().y;
  return m + get_theme_stylebox("panel")->minimum_size();
}

// Never negative, even when the panel's margins and the bars exceed the container.
Vec2 ScrollContainer::visible_size() const {
  settle_layout();
  Vec2 s = size() - get_theme_stylebox("panel")->minimum_size();
  if (_v_bar->visible()) s.x -= _v_bar->size().x;
  if (_h_bar->visible()) s.y -= _h_bar->size().y;
  return {std::max(0.0, s.x), std::max(0.0, s.y)};
}

void ScrollContainer::sort() {
  Control* c = content();
  const auto panel = get_theme_stylebox("panel");
  const Vec2 inner = size() - panel->minimum_size();
  const Vec2 cm = c && c->visible() ? c->combined_minimum_size() : Vec2();
  const double vt = _v_bar->combined_minimum_size().x, ht = _h_bar->combined_minimum_size().y;
  auto shows = [](ScrollMode m, bool needed) {
    return m == ScrollMode::ALWAYS_SHOW || (m == ScrollMode::AUTO && needed);
  };
  // Each bar takes room from the other axis, so the vertical one is decided twice. With 100 x 100
  // inside, bars of 10 and content of 105 x 95, the first test hides the vertical bar, the
  // horizontal one shows, and 95 > 90 then brings the vertical one in. One more look is enough:
  // that can only happen when the horizontal bar already shows.
  bool show_v = shows(_v_mode, cm.y > inner.y);
  bool show_h = shows(_h_mode, cm.x > inner.x - (show_v ? vt : 0));
  show_v = shows(_v_mode, cm.y > inner.y - (show_h ? ht : 0));
  const Vec2 view{inner.x - (show_v ? vt : 0), inner.y - (show_h ? ht : 0)};
  _v_bar->set_visible(show_v);
  _h_bar->set_visible(show_h);
  _v_bar->set_rect({panel->margin(SIDE_LEFT) + view.x, panel->margin(SIDE_TOP), vt, view.y});
  _h_bar->set_rect({panel->margin(SIDE_LEFT), panel->margin(SIDE_TOP) + view.y, view.x, ht});
  // Content at least as large as the window; an axis that does not scroll fits it exactly.
  Vec2 cs{std::max(cm.x, view.x), std::max(cm.y, view.y)};
  if (_h_mode == ScrollMode::DISABLED) cs.x = view.x;
  if (_v_mode == ScrollMode::DISABLED) cs.y = view.y;
  // Ranges are set for hidden bars too, so content under NEVER_SHOW can still be scrolled. This
  // comes before the values are read below, so the content is placed by values that have met the
  // new range.
  _v_bar->set_max(cs.y);
  _v_bar->set_page(view.y);
  _h_bar->set_max(cs.x);
  _h_bar->set_page(view.x);
  // The content moves against the scroll value and lands on whole offsets, while the bar keeps its
  // fraction: a value of 10.4 shifts it by 10.
  if (c && c->visible())
    c->set_rect({panel->margin(SIDE_LEFT) - std::round(_h_bar->value()),
                 panel->margin(SIDE_TOP) - std::round(_v_bar->value()), cs.x, cs.y});
}

void ScrollContainer::ensure_control_visible(Control* control) {
  settle_layout();
  Control* c = content();
  if (!control || !c || !c->is_ancestor_of(control)) return;
  // Where the control sits inside the content, in the content's own pixels.
  const Vec2 top = c->screen_to_local(control->screen_rect().position);
  const Vec2 bottom = c->screen_to_local(control->screen_rect().end());
  const Vec2 view = visible_size();
  // Both axes are worked out before either bar is set. With a view of 100 at value 0, a control
  // from 150 to 180 gives 180 - 100 = 80. One from 150 to 300 is taller than the view, so the
  // smaller of 150 and 200 wins and its top shows.
  double v = _v_bar->value(), h = _h_bar->value();
  if (top.y < v)
    v = top.y;
  else if (bottom.y > v + view.y)
    v = std::min(top.y, bottom.y - view.y);
  if (top.x < h)
    h = top.x;
  else if (bottom.x > h + view.x)
    h = std::min(top.x, bottom.x - view.x);
  _v_bar->set_value(v);
  _h_bar->set_value(h);
}

// A positive delta moves the window towards the content's end. A disabled axis keeps its value.
void ScrollContainer::scroll_by(Vec2 delta) {
  settle_layout();
  if (_h_mode != ScrollMode::DISABLED) _h_bar->set_value(_h_bar->value() + delta.x);
  if (_v_mode != ScrollMode::DISABLED) _v_bar->set_value(_v_bar->value() + delta.y);
}

bool ScrollContainer::gui_input(const InputEvent& e) {
  if (Control::gui_input(e)) return true;
  if (e.type == InputEventType::MOUSE_WHEEL) {
    const double before_v = _v_bar->value(), before_h = _h_bar->value();
    // With no vertical bar showing, a plain wheel step goes sideways: wheel.y of -1 at a step of
    // 80 adds 80 to the horizontal value.
    const bool sideways = e.wheel.x != 0 || !_v_bar->visible();
    if (sideways && e.wheel.x == 0)
      scroll_by({-e.wheel.y * _step, 0});
    else
      scroll_by({e.wheel.x * _step, -e.wheel.y * _step});
    // At the end of the range nothing moves, and the event is reported as not handled.
    return _v_bar->value() != before_v || _h_bar->value() != before_h;
  }
  return false;
}

bool ScrollContainer::touch_active() const {
  if (_touch_scroll) return true;
  Gui* g = gui();
  return g && g->input() && g->input()->has_touchscreen();
}

// Finger drags are watched before any control sees them, so content made of
// buttons still scrolls; once the content follows the finger, the press no
// longer counts as a click.
bool ScrollContainer::on_touch(const InputEvent& e) {
  if (!touch_active() || e.touch_index != 0 || !is_visible_in_tree()) return false;
  if (e.type == InputEventType::SCREEN_TOUCH) {
    if (e.pressed) {
      // A press is only noted and passed on, so the control under the finger still gets it.
      const bool over = Rect2({}, visible_size()).has_point(screen_to_local(e.position));
      _armed = over;  // a press on a bar is the bar's own
      if (_armed) {
        _velocity = {};
        _press = _last = e.position;
      }
      return false;
    }
    if (_drag_scrolling) {
      end_drag_scroll();
      return true;
    }
    _armed = false;
    return false;
  }
  if (e.type != InputEventType::SCREEN_DRAG || !_armed) return false;
  if (!_drag_scrolling) {
    // _last stays at the press inside the dead zone, so the first step covers the whole distance:
    // with a zone of 8, a finger that has gone 10 px moves the content 10, not 2.
    if ((e.position - _press).length() <= _deadzone) return false;
    _drag_scrolling = true;
    if (Gui* g = gui()) g->cancel_mouse_press();
    send_scroll_notice(true);
  }
  const Vec2 step = e.position - _last;
  _last = e.position;
  scroll_by(-step);
  // The floor of a 60th of a second keeps a very short frame from inflating the flick: 5 px in 1
  // ms counts as 300 px/s, not 5000.
  const double dt = tree() ? std::max(tree()->process_delta(Clock::REAL), 1.0 / 60.0) : 1.0 / 60.0;
  _velocity = -step / dt;
  return true;
}

void ScrollContainer::end_drag_scroll() {
  _drag_scrolling = false;
  _armed = false;
  // A slow release ends the scroll here. A faster one keeps its velocity, and process() gives the
  // end notice when the coasting stops.
  if (_velocity.length() < STOP_SPEED) {
    _velocity = {};
    send_scroll_notice(false);
  }
}

void ScrollContainer::send_scroll_notice(bool begin) {
  // The controls are gathered before any signal goes out, since a handler may change the tree; the
  // references are checked again before each emit.
  std::vector<NodeRef<Control>> all;
  std::vector<Node*> stack{this};
  while (!stack.empty()) {
    Node* n = stack.back();
    stack.pop_back();
    if (auto* c = node_cast<Control>(n)) all.emplace_back(c);
    for (Node* k : n->children()) stack.push_back(k);
  }
  for (auto& c : all)
    if (c) c->scroll_notified.emit(begin);
  begin ? scroll_started.emit() : scroll_ended.emit();
}

void ScrollContainer::cancel_inertia() {
  // Read before the velocity is cleared, as is_coasting() tests it. During a drag no end notice
  // goes out, because the finger is still scrolling.
  const bool coasting = is_coasting() && !_drag_scrolling;
  _velocity = {};
  if (coasting) send_scroll_notice(false);
}

void ScrollContainer::process(double delta) {
  if (_drag_scrolling || _velocity == Vec2()) return;
  const Vec2 before{_h_bar->value(), _v_bar->value()};
  scroll_by(_velocity * delta);
  // At 60 frames a second each frame keeps 1 - 6 / 60 = 0.9 of the speed, so 600 px/s becomes 540.
  // A frame of a sixth of a second or more drops it to zero rather than reversing it.
  _velocity *= std::max(0.0, 1.0 - FRICTION * delta);
  // Neither value moved, so the content has met its end and coasting on would show nothing.
  const bool stuck = Vec2(_h_bar->value(), _v_bar->value()) == before;
  if (_velocity.length() < STOP_SPEED || stuck) {
    _velocity = {};
    send_scroll_notice(false);
  }
}

void ScrollContainer::on_enter_tree() {
  Container::on_enter_tree();
  set_process(true);
  if (Gui* g = gui()) {
    // Both handlers capture this, so on_exit_tree() disconnects them.
    _focus_connection = g->focus_changed.connect([this](Control* f) {
      if (_follow_focus && f && is_ancestor_of(f)) ensure_control_visible(f);
    });
    _touch_connection = g->add_input_handler(this, [this](const InputEvent& e) { return on_touch(e); });
  }
}

void ScrollContainer::on_exit_tree() {
  _focus_connection.disconnect();
  _touch_connection.disconnect();
  Container::on_exit_tree();
}

void ScrollContainer::draw_control(Canvas& canvas) {
  draw_style_box(canvas, *get_theme_stylebox("panel"), {{}, size()});
  Control::draw_control(canvas);
}

}  // namespace kelvari
