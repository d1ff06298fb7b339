#pragma once
// The input state: what is held right now (keys, mouse buttons, touches, pad
// axes, actions), fed with every event the frame loop receives. Screens that
// poll ("is the reroll key held?", "was confirm pressed this frame?") ask here;
// screens that react to events ask the action map about the event itself.
//
// It also turns one kind of pointer into the other: a touch gives the
// interface an emulated mouse event too, so every control answers fingers;
// with "--touch" the mouse emulates a touchscreen, so the touch paths of the
// game can be played and tested on a desktop.

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/signal.h"
#include "engine/input/action_map.h"
#include "engine/input/input_event.h"

namespace kelvari {

class Input {
 public:
  // Starts with the game's actions and their default bindings.
  Input();

  ActionMap& actions() { return _actions; }
  const ActionMap& actions() const { return _actions; }

  // ---- Feeding ----
  // Records the event in the held state.
  void feed(const InputEvent& event);
  // The events the interface should see for one platform event: the event
  // itself, followed by its emulated twin when pointer emulation applies.
  std::vector<InputEvent> expand(const InputEvent& event) const;
  // Marks the end of a frame: "just pressed" looks at the frame before.
  void end_frame() { ++_frame; }
  // Drops everything held (the window lost focus, a screen reset input).
  void release_all();

  // ---- Actions ----
  bool is_action_pressed(std::string_view action) const;
  bool is_action_just_pressed(std::string_view action) const;
  bool is_action_just_released(std::string_view action) const;
  double action_strength(std::string_view action) const;
  // strength(positive) - strength(negative), in -1..1.
  double get_axis(std::string_view negative, std::string_view positive) const;

  // ---- Devices ----
  bool is_key_pressed(int32_t keycode) const { return _keys.count(keycode) != 0; }
  bool is_physical_key_pressed(int32_t scancode) const { return _scancodes.count(scancode) != 0; }
  bool is_mouse_button_pressed(MouseButton b) const { return (_mouse_mask & mouse_button_bit(b)) != 0; }
  uint32_t mouse_button_mask() const { return _mouse_mask; }
  Vec2 mouse_position() const { return _mouse_position; }
  double pad_axis(int device, PadAxis axis) const;
  bool is_pad_button_pressed(int device, PadButton b) const;

  // ---- Pointer emulation ----
  void set_emulate_touch_from_mouse(bool on) { _touch_from_mouse = on; }
  bool emulate_touch_from_mouse() const { return _touch_from_mouse; }
  void set_emulate_mouse_from_touch(bool on) { _mouse_from_touch = on; }
  bool emulate_mouse_from_touch() const { return _mouse_from_touch; }
  // A touchscreen is reported when the platform has one or the mouse emulates one.
  void set_platform_touchscreen(bool present) { _platform_touchscreen = present; }
  bool has_touchscreen() const { return _platform_touchscreen || _touch_from_mouse; }

  // ---- Text input (line edits) ----
  // The platform's text input (on-screen keyboards, IME) is on while a text
  // field has focus; `area` is where the field sits, for the IME's candidates.
  void start_text_input(const Rect2& area);
  void stop_text_input();
  bool text_input_active() const { return _text_input; }
  // Where the caret is while text input is on, so the IME opens its candidate list
  // beside what is being typed (interface coordinates).
  void set_text_input_area(const Rect2& area);
  // Installed by the window layer to reach SDL; headless runs leave them empty.
  std::function<void(const Rect2&)> on_start_text_input;
  std::function<void()> on_stop_text_input;
  std::function<void(const Rect2&)> on_text_input_area;

  // ---- Vibration ----
  // Vibrates a handheld device (a phone) for `ms`; desktops have no handler.
  void vibrate_handheld(int ms);
  std::function<void(int)> handheld_vibrator;

  Signal<std::string> action_pressed;
  Signal<std::string> action_released;

 private:
  struct ActionState {
    std::map<uint64_t, double> sources;  // what holds the action, with its strength
    uint64_t pressed_frame = UINT64_MAX;
    uint64_t released_frame = UINT64_MAX;
  };
  void update_actions(const InputEvent& event);

  ActionMap _actions;
  std::map<std::string, ActionState, std::less<>> _states;
  std::set<int32_t> _keys;
  std::set<int32_t> _scancodes;
  std::map<std::pair<int, int>, double> _pad_axes;
  std::set<std::pair<int, int>> _pad_buttons;
  uint32_t _mouse_mask = 0;
  Vec2 _mouse_position;
  uint64_t _frame = 0;
  bool _touch_from_mouse = false;
  bool _mouse_from_touch = true;
  bool _platform_touchscreen = false;
  bool _text_input = false;
};

// True when the command line asks for touch mode ("--touch").
bool command_line_has_touch(int argc, const char* const* argv);

}  // namespace kelvari
