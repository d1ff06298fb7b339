#pragma once
// A headless interface: a scene tree with a Gui and an input state, a
// full-screen root control, and helpers that script pointer, key and pad
// events the way the platform would deliver them.

#include <SDL.h>
#include <gtest/gtest.h>

#include <memory>

#include "engine/input/input.h"
#include "engine/scene/scene_tree.h"
#include "engine/ui/control.h"
#include "engine/ui/gui.h"

namespace kelvari::testkit {

class UiFixture : public ::testing::Test {
 protected:
  UiFixture();

  template <class T, class... A>
  T* add(Control* parent, Rect2 rect, A&&... args) {
    T* c = parent->make_child<T>(std::forward<A>(args)...);
    c->set_rect(rect);
    return c;
  }

  bool move_to(Vec2 p);
  bool press(Vec2 p, MouseButton b = MouseButton::LEFT);
  bool release(Vec2 p, MouseButton b = MouseButton::LEFT);
  bool click(Vec2 p) { return press(p) | release(p); }
  // Press at `from`, move in `steps` steps to `to`, release there.
  void drag(Vec2 from, Vec2 to, int steps = 4);
  bool key(int32_t keycode, uint16_t mods = 0);
  bool pad(PadButton b);
  bool touch(Vec2 p, bool pressed);
  bool touch_drag(Vec2 p);
  void frames(int n, double dt = 1.0 / 60.0);

  SceneTree tree;
  Input input;
  Gui gui{tree, &input};
  Control* root = nullptr;
  Vec2 pointer;
  Vec2 finger;
};

}  // namespace kelvari::testkit
