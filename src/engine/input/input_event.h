#pragma once
// Input events: one tagged value for everything the platform delivers (keys,
// typed text, mouse buttons, motion and wheel, touches and touch drags, game
// controller buttons and axes). Positions are in interface coordinates (the
// 640x360 logical screen), whatever the window size.
//
// Key codes are SDL's: `keycode` is the key as the keyboard layout labels it,
// `scancode` the physical key. Pad buttons and axes use SDL's game controller
// numbering (A south, B east, X west, Y north).

#include <cstdint>
#include <string>

#include "engine/core/math2d.h"

namespace kelvari {

enum class InputEventType {
  KEY,
  TEXT,
  TEXT_EDITING,
  MOUSE_BUTTON,
  MOUSE_MOTION,
  MOUSE_WHEEL,
  SCREEN_TOUCH,
  SCREEN_DRAG,
  PAD_BUTTON,
  PAD_AXIS,
};

enum class MouseButton { NONE = 0, LEFT = 1, MIDDLE = 2, RIGHT = 3, X1 = 4, X2 = 5 };

constexpr uint32_t mouse_button_bit(MouseButton b) {
  return b == MouseButton::NONE ? 0u : 1u << (static_cast<int>(b) - 1);
}

// Modifier bits of key events (left and right keys count alike).
enum KeyModifier : uint16_t { MOD_SHIFT = 1, MOD_CTRL = 2, MOD_ALT = 4, MOD_META = 8 };

enum class PadButton : int {
  A = 0,
  B,
  X,
  Y,
  BACK,
  GUIDE,
  START,
  LEFT_STICK,
  RIGHT_STICK,
  LEFT_SHOULDER,
  RIGHT_SHOULDER,
  DPAD_UP,
  DPAD_DOWN,
  DPAD_LEFT,
  DPAD_RIGHT,
  MISC1,
  PADDLE1,
  PADDLE2,
  PADDLE3,
  PADDLE4,
  TOUCHPAD,
};

enum class PadAxis : int { LEFT_X = 0, LEFT_Y, RIGHT_X, RIGHT_Y, TRIGGER_LEFT, TRIGGER_RIGHT };

constexpr bool is_trigger_axis(int axis) {
  return axis == static_cast<int>(PadAxis::TRIGGER_LEFT) || axis == static_cast<int>(PadAxis::TRIGGER_RIGHT);
}

struct InputEvent {
  InputEventType type = InputEventType::KEY;

  // Keys.
  int32_t keycode = 0;
  int32_t scancode = 0;
  uint16_t modifiers = 0;
  bool echo = false;  // a key repeat while held

  // Presses: keys, mouse buttons, touches and pad buttons.
  bool pressed = false;

  // Typed text (UTF-8), from the platform's text input. For TEXT_EDITING it is the
  // IME's candidate text, which stays out of the field until a TEXT event commits it
  // ("" ends the composition); `edit_start` is the IME's cursor in it and `edit_length`
  // the part it marks, both in characters.
  std::string text;
  int edit_start = 0;
  int edit_length = 0;

  // Pointer.
  int button = 0;            // MouseButton of a button event, PadButton of a pad event
  uint32_t button_mask = 0;  // mouse buttons held during a motion (mouse_button_bit)
  bool double_click = false;
  Vec2 position;  // interface coordinates
  Vec2 relative;  // the displacement of a motion or a touch drag
  Vec2 wheel;     // wheel steps: +y away from the player, +x to the right
  int touch_index = 0;
  bool canceled = false;  // a touch the platform took back

  // Controllers.
  int device = -1;          // the pad's instance id; -1 for keyboard and mouse
  int axis = 0;             // PadAxis
  double axis_value = 0.0;  // -1..1 for sticks, 0..1 for triggers

  // Made from another kind of event (a touch from the mouse with "--touch", or
  // a mouse event from a touch so that controls answer fingers).
  bool emulated = false;

  static InputEvent key(int32_t keycode, bool pressed, int32_t scancode = 0, uint16_t modifiers = 0, bool echo = false);
  static InputEvent text_input(std::string text);
  static InputEvent text_editing(std::string text, int start = 0, int length = 0);
  static InputEvent mouse_button(MouseButton b, bool pressed, Vec2 position, uint32_t mask = 0);
  static InputEvent mouse_motion(Vec2 position, Vec2 relative, uint32_t mask = 0);
  static InputEvent mouse_wheel(Vec2 position, Vec2 steps);
  static InputEvent touch(int index, bool pressed, Vec2 position);
  static InputEvent touch_drag(int index, Vec2 position, Vec2 relative);
  static InputEvent pad_button(int device, PadButton b, bool pressed);
  static InputEvent pad_axis(int device, PadAxis a, double value);

  // Mouse buttons, motion, touches and touch drags.
  bool is_pointer() const;
  bool is_pad() const { return type == InputEventType::PAD_BUTTON || type == InputEventType::PAD_AXIS; }
  bool is_mouse_button(MouseButton b) const {
    return type == InputEventType::MOUSE_BUTTON && button == static_cast<int>(b);
  }
  // A press (not a release, not an echo) of a key, mouse button, touch or pad button.
  bool is_press() const;
  bool is_release() const;
  // One line for logs and test failures: "key 13 pressed", "pad 0 axis 4 0.75".
  std::string describe() const;
};

}  // namespace kelvari
