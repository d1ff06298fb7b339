#include "engine/input/input.h"

#include <algorithm>
#include <cstring>

namespace kelvari {

namespace {

// What holds an action: one physical input (a key, a button, an axis of a pad).
uint64_t source_of(const InputEvent& e) {
  int32_t code = 0;
  switch (e.type) {
    case InputEventType::Key:
      code = e.keycode;
      break;
    case InputEventType::MouseButton:
    case InputEventType::PadButton:
      code = e.button;
      break;
    case InputEventType::PadAxis:
      code = e.axis;
      break;
    default:
      break;
  }
  return (static_cast<uint64_t>(e.type) << 48) | (static_cast<uint64_t>(e.device + 1) << 32) |
         static_cast<uint32_t>(code);
}

}  // namespace

Input::Input() { actions_.load_defaults(); }

void Input::feed(const InputEvent& e) {
  switch (e.type) {
    case InputEventType::Key:
      if (e.pressed) {
        keys_.insert(e.keycode);
        if (e.scancode) scancodes_.insert(e.scancode);
      } else {
        keys_.erase(e.keycode);
        scancodes_.erase(e.scancode);
      }
      break;
    case InputEventType::MouseButton: {
      const uint32_t bit = mouse_button_bit(static_cast<MouseButton>(e.button));
      mouse_mask_ = e.pressed ? (mouse_mask_ | bit) : (mouse_mask_ & ~bit);
      mouse_position_ = e.position;
      break;
    }
    case InputEventType::MouseMotion:
    case InputEventType::MouseWheel:
      mouse_position_ = e.position;
      break;
    case InputEventType::PadButton:
      if (e.pressed)
        pad_buttons_.insert({e.device, e.button});
      else
        pad_buttons_.erase({e.device, e.button});
      break;
    case InputEventType::PadAxis:
      pad_axes_[{e.device, e.axis}] = e.axis_value;
      break;
    default:
      break;
  }
  update_actions(e);
}

void Input::update_actions(const InputEvent& e) {
  if (e.type == InputEventType::Key && e.echo) return;
  const uint64_t source = source_of(e);
  for (const auto& name : actions_.actions_of(e)) {
    const ActionMatch m = actions_.match(e, name);
    ActionState& st = states_[name];
    const bool was = !st.sources.empty();
    if (m.pressed)
      st.sources[source] = m.strength;
    else
      st.sources.erase(source);
    const bool now = !st.sources.empty();
    if (now && !was) {
      st.pressed_frame = frame_;
      action_pressed.emit(name);
    } else if (!now && was) {
      st.released_frame = frame_;
      action_released.emit(name);
    }
  }
}

std::vector<InputEvent> Input::expand(const InputEvent& e) const {
  std::vector<InputEvent> out{e};
  if (e.emulated) return out;
  if (touch_from_mouse_) {
    if (e.type == InputEventType::MouseButton && e.button == static_cast<int>(MouseButton::Left)) {
      InputEvent t = InputEvent::touch(0, e.pressed, e.position);
      t.emulated = true;
      out.push_back(t);
    } else if (e.type == InputEventType::MouseMotion && (e.button_mask & mouse_button_bit(MouseButton::Left))) {
      InputEvent t = InputEvent::touch_drag(0, e.position, e.relative);
      t.emulated = true;
      out.push_back(t);
    }
  }
  // Only the first finger steers the pointer; others stay touches.
  if (mouse_from_touch_ && e.touch_index == 0) {
    const uint32_t left = mouse_button_bit(MouseButton::Left);
    if (e.type == InputEventType::ScreenTouch) {
      // The pointer moves under the finger first, so hover follows it.
      InputEvent move = InputEvent::mouse_motion(e.position, e.position - mouse_position_, e.pressed ? 0 : left);
      move.emulated = true;
      out.push_back(move);
      InputEvent b =
          InputEvent::mouse_button(MouseButton::Left, e.pressed && !e.canceled, e.position, e.pressed ? left : 0);
      b.emulated = true;
      out.push_back(b);
    } else if (e.type == InputEventType::ScreenDrag) {
      InputEvent m = InputEvent::mouse_motion(e.position, e.relative, left);
      m.emulated = true;
      out.push_back(m);
    }
  }
  return out;
}

void Input::release_all() {
  for (auto& [name, st] : states_) {
    if (st.sources.empty()) continue;
    st.sources.clear();
    st.released_frame = frame_;
    action_released.emit(name);
  }
  keys_.clear();
  scancodes_.clear();
  pad_buttons_.clear();
  pad_axes_.clear();
  mouse_mask_ = 0;
}

bool Input::is_action_pressed(std::string_view action) const {
  auto it = states_.find(action);
  return it != states_.end() && !it->second.sources.empty();
}

bool Input::is_action_just_pressed(std::string_view action) const {
  auto it = states_.find(action);
  return it != states_.end() && !it->second.sources.empty() && it->second.pressed_frame == frame_;
}

bool Input::is_action_just_released(std::string_view action) const {
  auto it = states_.find(action);
  return it != states_.end() && it->second.sources.empty() && it->second.released_frame == frame_;
}

double Input::action_strength(std::string_view action) const {
  auto it = states_.find(action);
  if (it == states_.end()) return 0.0;
  double best = 0.0;
  for (const auto& [src, s] : it->second.sources) best = std::max(best, s);
  return best;
}

double Input::get_axis(std::string_view negative, std::string_view positive) const {
  return action_strength(positive) - action_strength(negative);
}

double Input::pad_axis(int device, PadAxis axis) const {
  auto it = pad_axes_.find({device, static_cast<int>(axis)});
  return it == pad_axes_.end() ? 0.0 : it->second;
}

bool Input::is_pad_button_pressed(int device, PadButton b) const {
  return pad_buttons_.count({device, static_cast<int>(b)}) != 0;
}

void Input::start_text_input(const Rect2& area) {
  text_input_ = true;
  if (on_start_text_input) on_start_text_input(area);
}

void Input::stop_text_input() {
  if (!text_input_) return;
  text_input_ = false;
  if (on_stop_text_input) on_stop_text_input();
}

void Input::vibrate_handheld(int ms) {
  if (handheld_vibrator && ms > 0) handheld_vibrator(ms);
}

bool command_line_has_touch(int argc, const char* const* argv) {
  for (int i = 1; i < argc; ++i)
    if (argv[i] && std::strcmp(argv[i], "--touch") == 0) return true;
  return false;
}

}  // namespace kelvari
