#pragma once
// Lets a finger drag a scroll container's vertical thumb from anywhere in a
// 40 px column that ends at the bar's right edge: a thin bar is hard to hit
// with a thumb, so the strip just left of it grabs too. A short thumb gets a
// hit zone at least 40 px tall. Only while a touchscreen is reported.
//
// The input service attaches one to every scroll container that enters the
// tree. It lives as a child node of its container and is found through the
// container's "touch_scroll_assist" metadata.

#include <cstdint>

#include "engine/core/signal.h"
#include "engine/scene/node.h"

namespace kelvari {

class ScrollContainer;
class ScrollBar;
struct InputEvent;

class TouchScrollAssist : public Node {
  KELVARI_NODE(TouchScrollAssist, Node)

 public:
  static constexpr double GRAB_COLUMN = 40.0;
  static constexpr double GRAB_MIN_HEIGHT = 40.0;
  static constexpr const char* META_KEY = "touch_scroll_assist";

  TouchScrollAssist() = default;
  explicit TouchScrollAssist(ScrollContainer* container);
  ~TouchScrollAssist() override;

  // Gives `container` its own assist unless it already has one; the assist.
  static TouchScrollAssist* attach(ScrollContainer& container);
  // The container holds an assist that serves that very container (a copy of
  // another container carries the other's and counts as not attached).
  static bool is_attached(const ScrollContainer& container);

  ScrollContainer* container() const { return _container; }
  bool armed() const { return _armed; }
  bool grabbing() const { return _grabbing; }
  // Whether a press at `local` (the container's coordinates) lies in the grab column.
  bool in_grab_column(Vec2 local) const;
  // Handles one event as the interface would deliver it; true when consumed.
  bool handle(const InputEvent& event);

 protected:
  void on_enter_tree() override;
  void on_exit_tree() override;

 private:
  bool touchscreen() const;
  void reset() { _armed = _grabbing = false; }

  ScrollContainer* _container = nullptr;
  int64_t _id = 0;
  bool _armed = false;
  bool _grabbing = false;
  double _press_y = 0;
  double _press_ratio = 0;
  ScopedConnection _handler;
};

}  // namespace kelvari
