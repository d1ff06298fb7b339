#pragma once
// The focus ring screens draw around the focused control in controller mode:
// the generated art set's selector nine-patch, placed over a control.

#include <string>

#include "engine/ui/widgets.h"

namespace kelvari {

class MenuSelector : public NinePatchRect {
  KELVARI_NODE(MenuSelector, NinePatchRect)

 public:
  static constexpr const char* RING_TEXTURE = "art/ui/themes/selector.png";
  static constexpr double RING_MARGIN = 6.0;

  MenuSelector();
  explicit MenuSelector(std::string name) : MenuSelector() { set_name(std::move(name)); }

  // Takes the target's on-screen rectangle and shows; no target hides the ring.
  void follow(const Control* target);
  // A square of `side` px centred on the target (small icons).
  void follow_square(const Control* target, double side);
  void hide_selector() { set_visible(false); }

 private:
  void place(const Rect2& screen_rect);
};

}  // namespace kelvari
