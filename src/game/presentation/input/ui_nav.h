#pragma once
// Classifies input events for the interface: what counts as a controller event
// (pad buttons, sticks and triggers pushed past half way) and as a pointer event.

#include "engine/input/input_event.h"

namespace kelvari {

struct UiNav {
  static constexpr double STICK_DEADZONE = 0.5;

  static bool is_gamepad_event(const InputEvent& event) {
    if (event.type == InputEventType::PAD_BUTTON) return true;
    if (event.type == InputEventType::PAD_AXIS)
      return event.axis_value > STICK_DEADZONE || -event.axis_value > STICK_DEADZONE;
    return false;
  }
  static bool is_controller_event(const InputEvent& event) { return is_gamepad_event(event); }
  static bool is_pointer_event(const InputEvent& event) { return event.is_pointer(); }
};

}  // namespace kelvari
