/*
 * Shows a nine-patch ring over a target control, or hides it when there is no target.
 */
#include "game/presentation/input/menu_selector.h"

namespace kelvari {

const NodeClass& MenuSelector::static_class() {
  static const NodeClass cls = NodeClass::define<MenuSelector>("MenuSelector", [](NodeClass&) {});
  return cls;
}

MenuSelector::MenuSelector() {
  set_texture(RING_TEXTURE);
  for (Side s : {SIDE_LEFT, SIDE_TOP, SIDE_RIGHT, SIDE_BOTTOM}) set_patch_margin(s, RING_MARGIN);
  // Leaves the middle open so the ring does not cover the control it surrounds.
  set_draw_center(false);
  set_visible(false);
}

void MenuSelector::place(const Rect2& screen_rect) {
  // The ring's parent may sit anywhere: place it by its global position.
  set_size(screen_rect.size);
  set_global_position(screen_rect.position);
  set_visible(true);
}

void MenuSelector::follow(const Control* target) {
  if (!target) {
    hide_selector();
    return;
  }
  // The rectangle is read once, so call again when the target moves or resizes.
  place(target->global_rect());
}

void MenuSelector::follow_square(const Control* target, double side) {
  if (!target) {
    hide_selector();
    return;
  }
  const Vec2 centre = target->global_rect().center();
  // A 40 x 20 target at (100, 50) with side 24 has its centre at (120, 60), so the ring lands at
  // (108, 48).
  place({centre - Vec2(side, side) * 0.5, {side, side}});
}

}  // namespace kelvari
