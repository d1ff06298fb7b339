/*
 * Turns scripted gestures into platform events for the `Gui` and returns whether it handled them.
 * `pointer` and `finger` remember the last positions, from which each motion gets its relative
 * part, so tests should move only through these helpers. Time passes only in `frames`.
 */
#include "ui_fixture.h"

namespace kelvari::testkit {

UiFixture::UiFixture() {
  root = tree.root().make_child<Control>("Screen");
  root->set_anchors_and_offsets_preset(LayoutPreset::FULL_RECT);
  // The root covers the whole screen; were it not ignored, it would take the pointer wherever no
  // other control lies.
  root->set_mouse_filter(MouseFilter::IGNORE);
}

bool UiFixture::move_to(Vec2 p) {
  const Vec2 rel = p - pointer;
  pointer = p;
  return gui.handle_platform_event(InputEvent::mouse_motion(p, rel, input.mouse_button_mask()));
}

bool UiFixture::press(Vec2 p, MouseButton b) {
  // The pointer arrives before the button goes down, as with a real mouse, so hovering is up to
  // date.
  if (p != pointer) move_to(p);
  return gui.handle_platform_event(
      InputEvent::mouse_button(b, true, p, input.mouse_button_mask() | mouse_button_bit(b)));
}

bool UiFixture::release(Vec2 p, MouseButton b) {
  if (p != pointer) move_to(p);
  return gui.handle_platform_event(
      InputEvent::mouse_button(b, false, p, input.mouse_button_mask() & ~mouse_button_bit(b)));
}

void UiFixture::drag(Vec2 from, Vec2 to, int steps) {
  press(from);
  // Four steps from 0 to 40 visit 10, 20, 30 and 40.
  for (int i = 1; i <= steps; ++i) move_to(from + (to - from) * (static_cast<double>(i) / steps));
  release(to);
}

bool UiFixture::key(int32_t keycode, uint16_t mods) {
  // Both events are sent before the results are joined, so the release goes out even when the
  // press was handled.
  const bool a = gui.handle_platform_event(InputEvent::key(keycode, true, 0, mods));
  const bool b = gui.handle_platform_event(InputEvent::key(keycode, false, 0, mods));
  return a || b;
}

bool UiFixture::pad(PadButton b) {
  const bool a = gui.handle_platform_event(InputEvent::pad_button(0, b, true));
  gui.handle_platform_event(InputEvent::pad_button(0, b, false));
  return a;
}

bool UiFixture::touch(Vec2 p, bool pressed) {
  finger = p;
  return gui.handle_platform_event(InputEvent::touch(0, pressed, p));
}

bool UiFixture::touch_drag(Vec2 p) {
  const Vec2 rel = p - finger;
  finger = p;
  return gui.handle_platform_event(InputEvent::touch_drag(0, p, rel));
}

void UiFixture::frames(int n, double dt) {
  for (int i = 0; i < n; ++i) tree.advance_frame(dt);
}

}  // namespace kelvari::testkit
