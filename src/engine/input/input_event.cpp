/*
 * Builds input events and answers yes-or-no questions about them. Each factory starts from a
 * default event, sets the type tag and fills the fields that kind uses, so the rest keep the
 * defaults of the struct. The queries look at the tag before other fields, because a value such as
 * `pressed` has meaning for some kinds only.
 */
#include "engine/input/input_event.h"

#include "engine/core/numbers.h"

namespace kelvari {

InputEvent InputEvent::key(int32_t keycode, bool pressed, int32_t scancode, uint16_t modifiers, bool echo) {
  InputEvent e;
  e.type = InputEventType::KEY;
  e.keycode = keycode;
  e.scancode = scancode;
  e.pressed = pressed;
  e.modifiers = modifiers;
  // A repeat still has `pressed` true; this flag is what lets is_press tell it from the first
  // press.
  e.echo = echo;
  return e;
}

InputEvent InputEvent::text_input(std::string text) {
  InputEvent e;
  e.type = InputEventType::TEXT;
  e.text = std::move(text);
  return e;
}

InputEvent InputEvent::text_editing(std::string text, int start, int length) {
  InputEvent e;
  e.type = InputEventType::TEXT_EDITING;
  e.text = std::move(text);
  e.edit_start = start;
  e.edit_length = length;
  return e;
}

InputEvent InputEvent::mouse_button(MouseButton b, bool pressed, Vec2 position, uint32_t mask) {
  InputEvent e;
  e.type = InputEventType::MOUSE_BUTTON;
  // Pad buttons share this int field, and the numbers overlap: 1 is LEFT here but B on a pad.
  // Check the type before reading it, as is_mouse_button does.
  e.button = static_cast<int>(b);
  e.pressed = pressed;
  e.position = position;
  e.button_mask = mask;
  return e;
}

InputEvent InputEvent::mouse_motion(Vec2 position, Vec2 relative, uint32_t mask) {
  InputEvent e;
  e.type = InputEventType::MOUSE_MOTION;
  e.position = position;
  e.relative = relative;
  e.button_mask = mask;
  return e;
}

InputEvent InputEvent::mouse_wheel(Vec2 position, Vec2 steps) {
  InputEvent e;
  e.type = InputEventType::MOUSE_WHEEL;
  e.position = position;
  e.wheel = steps;
  return e;
}

// `canceled` stays false here, so a caller reporting a touch that was taken back has to set it on
// the result.
InputEvent InputEvent::touch(int index, bool pressed, Vec2 position) {
  InputEvent e;
  e.type = InputEventType::SCREEN_TOUCH;
  e.touch_index = index;
  e.pressed = pressed;
  e.position = position;
  return e;
}

InputEvent InputEvent::touch_drag(int index, Vec2 position, Vec2 relative) {
  InputEvent e;
  e.type = InputEventType::SCREEN_DRAG;
  e.touch_index = index;
  e.position = position;
  e.relative = relative;
  return e;
}

InputEvent InputEvent::pad_button(int device, PadButton b, bool pressed) {
  InputEvent e;
  e.type = InputEventType::PAD_BUTTON;
  e.device = device;
  e.button = static_cast<int>(b);
  e.pressed = pressed;
  return e;
}

InputEvent InputEvent::pad_axis(int device, PadAxis a, double value) {
  InputEvent e;
  e.type = InputEventType::PAD_AXIS;
  e.device = device;
  e.axis = static_cast<int>(a);
  // Stored as given, with no clamping or scaling; SDL's raw range is converted before this call.
  e.axis_value = value;
  return e;
}

// A wheel event has a position too, yet it falls to the default and does not count as a pointer
// event.
bool InputEvent::is_pointer() const {
  switch (type) {
    case InputEventType::MOUSE_BUTTON:
    case InputEventType::MOUSE_MOTION:
    case InputEventType::SCREEN_TOUCH:
    case InputEventType::SCREEN_DRAG:
      return true;
    default:
      return false;
  }
}

bool InputEvent::is_press() const {
  switch (type) {
    case InputEventType::KEY:
      return pressed && !echo;
    case InputEventType::MOUSE_BUTTON:
    case InputEventType::SCREEN_TOUCH:
    case InputEventType::PAD_BUTTON:
      return pressed;
    default:
      return false;
  }
}

// Not the plain opposite of is_press: a key echo is neither. The switch matters because `pressed`
// is false by default, so without it a mouse motion or typed text would pass for a release.
bool InputEvent::is_release() const {
  switch (type) {
    case InputEventType::KEY:
    case InputEventType::MOUSE_BUTTON:
    case InputEventType::SCREEN_TOUCH:
    case InputEventType::PAD_BUTTON:
      return !pressed;
    default:
      return false;
  }
}

std::string InputEvent::describe() const {
  const char* state = pressed ? "pressed" : "released";
  switch (type) {
    case InputEventType::KEY:
      return format("key %d (physical %d) %s%s", keycode, scancode, state, echo ? " echo" : "");
    case InputEventType::TEXT:
      return "text \"" + text + "\"";
    case InputEventType::TEXT_EDITING:
      return format("composing \"%s\" at %d+%d", text.c_str(), edit_start, edit_length);
    case InputEventType::MOUSE_BUTTON:
      return format("mouse button %d %s at %g,%g", button, state, position.x, position.y);
    case InputEventType::MOUSE_MOTION:
      return format("mouse motion to %g,%g by %g,%g", position.x, position.y, relative.x, relative.y);
    case InputEventType::MOUSE_WHEEL:
      return format("mouse wheel %g,%g at %g,%g", wheel.x, wheel.y, position.x, position.y);
    case InputEventType::SCREEN_TOUCH:
      // A touch taken back reads "canceled" whatever `pressed` says.
      return format("touch %d %s at %g,%g", touch_index, canceled ? "canceled" : state, position.x, position.y);
    case InputEventType::SCREEN_DRAG:
      return format("touch drag %d to %g,%g", touch_index, position.x, position.y);
    case InputEventType::PAD_BUTTON:
      return format("pad %d button %d %s", device, button, state);
    case InputEventType::PAD_AXIS:
      return format("pad %d axis %d %g", device, axis, axis_value);
  }
  // Every listed type returns inside the switch, so this is reached only by a value outside the
  // enum.
  return "event";
}

}  // namespace kelvari
