/*
 * Watches touch and left mouse events and turns a drag that starts beside a scroll bar's thumb
 * into movement of that thumb. attach() makes the assist a child of its container, and the
 * constructor links the two through a shared map of live ids. While in the tree, handle() arms on
 * a press, starts grabbing once the finger passes the deadzone, then consumes the motion until the
 * release resets both flags.
 */
#include "game/presentation/input/touch_scroll_assist.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "engine/ui/gui.h"
#include "engine/ui/scroll.h"

namespace kelvari {

namespace {

// Live assists by id; the container's metadata holds the id.
std::map<int64_t, TouchScrollAssist*>& live_assists() {
  static std::map<int64_t, TouchScrollAssist*> live;
  return live;
}
int64_t next_id() {
  static int64_t id = 0;
  // Ids start at 1, so 0 marks an assist made without a container, which never enters the map.
  return ++id;
}

}  // namespace

const NodeClass& TouchScrollAssist::static_class() {
  static const NodeClass cls = NodeClass::define<TouchScrollAssist>("TouchScrollAssist", [](NodeClass&) {});
  return cls;
}

TouchScrollAssist::TouchScrollAssist(ScrollContainer* container) : _container(container), _id(next_id()) {
  set_name("TouchScrollAssist");
  live_assists()[_id] = this;
  if (_container) _container->set_meta(META_KEY, Dict(_id));
}

TouchScrollAssist::~TouchScrollAssist() {
  if (_id) live_assists().erase(_id);
}

TouchScrollAssist* TouchScrollAssist::attach(ScrollContainer& container) {
  if (is_attached(container)) return live_assists()[container.get_meta(META_KEY).get<int64_t>()];
  return container.add_child(std::make_unique<TouchScrollAssist>(&container));
}

bool TouchScrollAssist::is_attached(const ScrollContainer& container) {
  const Dict& id = container.get_meta(META_KEY);
  if (!id.is_number_integer()) return false;
  // The metadata holds a number and not a pointer, so an id whose assist is gone is simply not
  // found.
  const auto it = live_assists().find(id.get<int64_t>());
  return it != live_assists().end() && it->second->_container == &container;
}

void TouchScrollAssist::on_enter_tree() {
  Node::on_enter_tree();
  // Its own node comes after the container in the tree, so it sees each event
  // before the container's own finger scrolling does.
  if (Gui* g = Gui::of(tree()))
    _handler = g->add_input_handler(this, [this](const InputEvent& e) { return handle(e); });
}

void TouchScrollAssist::on_exit_tree() {
  _handler.disconnect();
  reset();
  Node::on_exit_tree();
}

bool TouchScrollAssist::touchscreen() const {
  const Gui* g = Gui::of(tree());
  return g && g->input() && g->input()->has_touchscreen();
}

bool TouchScrollAssist::in_grab_column(Vec2 local) const {
  if (!_container) return false;
  const ScrollBar* bar = _container->v_scroll_bar();
  if (!bar || !bar->visible()) return false;
  const Rect2 r = bar->rect();
  // With a bar 10 px wide at x 290 the right edge is 300, so x from 260 up to but not including
  // 290 counts; presses on the bar itself are left to the bar.
  if (local.x < r.position.x + r.size.x - GRAB_COLUMN || local.x >= r.position.x) return false;
  const Vec2 span = bar->thumb_span();
  // span.x is where the thumb starts and span.y its length: a 20 px thumb gets 10 px of padding at
  // each end, a 60 px thumb none.
  const double pad = std::max(0.0, (GRAB_MIN_HEIGHT - span.y) / 2);
  const double top = r.position.y + span.x - pad;
  return local.y >= top && local.y <= top + span.y + 2 * pad;
}

bool TouchScrollAssist::handle(const InputEvent& e) {
  if (!_container || !_container->is_visible_in_tree()) return false;
  const bool press_or_release =
      e.is_mouse_button(MouseButton::LEFT) || (e.type == InputEventType::SCREEN_TOUCH && e.touch_index == 0);
  const bool motion =
      (e.type == InputEventType::MOUSE_MOTION && (e.button_mask & mouse_button_bit(MouseButton::LEFT))) ||
      (e.type == InputEventType::SCREEN_DRAG && e.touch_index == 0);
  if (!press_or_release && !motion) return false;
  if (!touchscreen()) {
    reset();
    return false;
  }
  ScrollBar* bar = _container->v_scroll_bar();
  const Vec2 local = _container->screen_to_local(e.position);
  if (press_or_release && e.pressed) {
    // A touch and the mouse press it makes arrive as a pair; the second repeats the first.
    if (bar->visible() && bar->rect().has_point(local)) {
      _container->cancel_inertia();
      reset();
      return false;
    }
    if (!Rect2({}, _container->size()).has_point(local)) return false;
    _grabbing = false;
    _armed = in_grab_column(local);
    _press_y = local.y;
    _press_ratio = bar->ratio();
    return false;
  }
  if (press_or_release) {
    if (_grabbing) {
      _container->cancel_inertia();
      _container->send_scroll_notice(false);
    }
    reset();
    return false;
  }
  if (!_armed) return false;
  const double dy = local.y - _press_y;
  if (!_grabbing) {
    // Until the finger has moved further than the deadzone the events pass on, so a tap on a row
    // still acts as a click.
    if (std::abs(dy) <= _container->scroll_deadzone()) return false;
    _grabbing = true;
    // The row under the finger must not take the release as a click.
    if (Gui* g = Gui::of(tree())) g->cancel_mouse_press();
    _container->send_scroll_notice(true);
  }
  // The ratio is worked out from the press and not from the last event, so errors cannot add up:
  // on a 200 px track, pressed at 0.25, a 50 px drag gives 0.5.
  bar->set_ratio(_press_ratio + dy / bar->track_length());
  return true;
}

}  // namespace kelvari
