/*
 * Keeps track of what is held and turns events into action presses and releases. feed updates the
 * device state, then update_actions asks the action map which actions the event belongs to and
 * adds or removes its source in each one's ActionState. An action is held while it has at least
 * one source, so action_pressed and action_released fire only when the first arrives or the last
 * leaves. The "just" queries compare stored frame numbers with _frame, so they must be polled
 * before end_frame advances it. expand only builds emulated events and records nothing.
 */
#include "engine/input/input.h"

#include <algorithm>
#include <cstring>

namespace kelvari {

namespace {

// What holds an action: one physical input (a key, a button, an axis of a pad).
uint64_t source_of(const InputEvent& e) {
  int32_t code = 0;
  switch (e.type) {
    case InputEventType::KEY:
      code = e.keycode;
      break;
    case InputEventType::MOUSE_BUTTON:
    case InputEventType::PAD_BUTTON:
      code = e.button;
      break;
    case InputEventType::PAD_AXIS:
      code = e.axis;
      break;
    default:
      break;
  }
  // Packs type, device and code into separate bit ranges. Adding 1 turns device -1 into 0; shifted
  // as it is, -1 would fill the type bits too. The cast to uint32_t likewise keeps a negative code
  // out of the upper half.
  return (static_cast<uint64_t>(e.type) << 48) | (static_cast<uint64_t>(e.device + 1) << 32) |
         static_cast<uint32_t>(code);
}

}  // namespace

Input::Input() { _actions.load_defaults(); }

void Input::feed(const InputEvent& e) {
  switch (e.type) {
    case InputEventType::KEY:
      if (e.pressed) {
        _keys.insert(e.keycode);
        // Scancode 0 means unknown in SDL, so it is never recorded as a held key.
        if (e.scancode) _scancodes.insert(e.scancode);
      } else {
        _keys.erase(e.keycode);
        _scancodes.erase(e.scancode);
      }
      break;
    case InputEventType::MOUSE_BUTTON: {
      const uint32_t bit = mouse_button_bit(static_cast<MouseButton>(e.button));
      _mouse_mask = e.pressed ? (_mouse_mask | bit) : (_mouse_mask & ~bit);
      _mouse_position = e.position;
      break;
    }
    case InputEventType::MOUSE_MOTION:
    case InputEventType::MOUSE_WHEEL:
      _mouse_position = e.position;
      break;
    case InputEventType::PAD_BUTTON:
      if (e.pressed)
        _pad_buttons.insert({e.device, e.button});
      else
        _pad_buttons.erase({e.device, e.button});
      break;
    case InputEventType::PAD_AXIS:
      _pad_axes[{e.device, e.axis}] = e.axis_value;
      break;
    default:
      break;
  }
  // Runs after the device state is updated, so a listener of action_pressed that polls a key or
  // button sees the new state.
  update_actions(e);
}

void Input::update_actions(const InputEvent& e) {
  // A key repeat changes nothing about what is held, and after release_all it must not press the
  // action again.
  if (e.type == InputEventType::KEY && e.echo) return;
  const uint64_t source = source_of(e);
  // Iterates over a copy of the names, so listeners may change the action map while signals are
  // sent.
  for (const auto& name : _actions.actions_of(e)) {
    const ActionMatch m = _actions.match(e, name);
    ActionState& st = _states[name];
    const bool was = !st.sources.empty();
    // With Space and pad A both holding ui_accept, letting go of one leaves the other source, and
    // no release is signalled.
    if (m.pressed)
      st.sources[source] = m.strength;
    else
      st.sources.erase(source);
    const bool now = !st.sources.empty();
    if (now && !was) {
      st.pressed_frame = _frame;
      action_pressed.emit(name);
    } else if (!now && was) {
      st.released_frame = _frame;
      action_released.emit(name);
    }
  }
}

std::vector<InputEvent> Input::expand(const InputEvent& e) const {
  std::vector<InputEvent> out{e};
  // Feeding a twin back through here yields just itself, so the two emulations cannot trigger each
  // other.
  if (e.emulated) return out;
  if (_touch_from_mouse) {
    if (e.type == InputEventType::MOUSE_BUTTON && e.button == static_cast<int>(MouseButton::LEFT)) {
      InputEvent t = InputEvent::touch(0, e.pressed, e.position);
      t.emulated = true;
      out.push_back(t);
    } else if (e.type == InputEventType::MOUSE_MOTION && (e.button_mask & mouse_button_bit(MouseButton::LEFT))) {
      InputEvent t = InputEvent::touch_drag(0, e.position, e.relative);
      t.emulated = true;
      out.push_back(t);
    }
  }
  // Only the first finger steers the pointer; others stay touches.
  if (_mouse_from_touch && e.touch_index == 0) {
    // For the move, the mask tells what was held before the touch changed: nothing on a press,
    // left on a release. The button event that follows carries the mask after the change.
    const uint32_t left = mouse_button_bit(MouseButton::LEFT);
    if (e.type == InputEventType::SCREEN_TOUCH) {
      // The pointer moves under the finger first, so hover follows it.
      InputEvent move = InputEvent::mouse_motion(e.position, e.position - _mouse_position, e.pressed ? 0 : left);
      move.emulated = true;
      out.push_back(move);
      InputEvent b =
          InputEvent::mouse_button(MouseButton::LEFT, e.pressed && !e.canceled, e.position, e.pressed ? left : 0);
      b.emulated = true;
      // A finger the platform took back is a cancelled release, not a tap.
      b.canceled = e.canceled;
      out.push_back(b);
    } else if (e.type == InputEventType::SCREEN_DRAG) {
      InputEvent m = InputEvent::mouse_motion(e.position, e.relative, left);
      m.emulated = true;
      out.push_back(m);
    }
  }
  return out;
}

void Input::release_all() {
  for (auto& [name, st] : _states) {
    if (st.sources.empty()) continue;
    // Once the sources are gone, the real release arriving later finds nothing held and sends no
    // second signal.
    st.sources.clear();
    st.released_frame = _frame;
    action_released.emit(name);
  }
  _keys.clear();
  _scancodes.clear();
  _pad_buttons.clear();
  _pad_axes.clear();
  _mouse_mask = 0;
}

bool Input::is_action_pressed(std::string_view action) const {
  auto it = _states.find(action);
  return it != _states.end() && !it->second.sources.empty();
}

bool Input::is_action_just_pressed(std::string_view action) const {
  auto it = _states.find(action);
  return it != _states.end() && !it->second.sources.empty() && it->second.pressed_frame == _frame;
}

bool Input::is_action_just_released(std::string_view action) const {
  auto it = _states.find(action);
  // An axis event inside the dead zone can create a state that was never pressed. Its
  // released_frame is still UINT64_MAX, which keeps it from reading as just released in frame 0.
  return it != _states.end() && it->second.sources.empty() && it->second.released_frame == _frame;
}

double Input::action_strength(std::string_view action) const {
  auto it = _states.find(action);
  if (it == _states.end()) return 0.0;
  double best = 0.0;
  // Sources do not add up: a stick at 0.6 together with a held key gives 1.0, not 1.6.
  for (const auto& [src, s] : it->second.sources) best = std::max(best, s);
  return best;
}

double Input::get_axis(std::string_view negative, std::string_view positive) const {
  return action_strength(positive) - action_strength(negative);
}

double Input::pad_axis(int device, PadAxis axis) const {
  auto it = _pad_axes.find({device, static_cast<int>(axis)});
  return it == _pad_axes.end() ? 0.0 : it->second;
}

bool Input::is_pad_button_pressed(int device, PadButton b) const {
  return _pad_buttons.count({device, static_cast<int>(b)}) != 0;
}

void Input::start_text_input(const Rect2& area) {
  // Calls the hook even when text input is already on, so focus can pass straight from one field
  // to another with a new area.
  _text_input = true;
  if (on_start_text_input) on_start_text_input(area);
}

void Input::set_text_input_area(const Rect2& area) {
  if (_text_input && on_text_input_area) on_text_input_area(area);
}

void Input::stop_text_input() {
  if (!_text_input) return;
  _text_input = false;
  if (on_stop_text_input) on_stop_text_input();
}

void Input::vibrate_handheld(int ms) {
  if (handheld_vibrator && ms > 0) handheld_vibrator(ms);
}

bool command_line_has_touch(int argc, const char* const* argv) {
  // Starts at 1 because argv[0] is by convention the program's name.
  for (int i = 1; i < argc; ++i)
    if (argv[i] && std::strcmp(argv[i], "--touch") == 0) return true;
  return false;
}

}  // namespace kelvari
