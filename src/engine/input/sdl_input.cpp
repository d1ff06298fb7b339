/*
 * Turns SDL events into engine input events and keeps track of the connected game controllers. The
 * translator converts window pixels through `mapping` and remembers which finger holds which touch
 * index, so it has to see a finger go down before its motion or release counts. `Controllers`
 * keeps two records for an open pad, its info in `_pads` and its SDL handle in `_handles`, both
 * found by SDL's instance id; open fills them together and close empties them together. Button and
 * axis events carry that same id as their `device`.
 */
#include "engine/input/sdl_input.h"

#include <algorithm>
#include <cmath>

#include "engine/core/log.h"
#include "engine/input/input.h"

namespace kelvari {

namespace {

constexpr const char* COMPONENT = "Controllers";

// Each sign has its own divisor because the range is lopsided: -16384 gives exactly -0.5, while
// 16384 gives a hair more than 0.5.
double axis_to_real(Sint16 v) {
  // SDL's range is -32768..32767; both ends map to exactly -1 and 1.
  return v < 0 ? v / 32768.0 : v / 32767.0;
}

// Rebuilds the mask bit by bit for the five known buttons and drops higher bits. Left and right
// held together (b = 1 and 3) give 1 | 4 = 5.
uint32_t sdl_mask(uint32_t state) {
  uint32_t mask = 0;
  for (int b = 1; b <= 5; ++b)
    if (state & SDL_BUTTON(b)) mask |= mouse_button_bit(static_cast<MouseButton>(b));
  return mask;
}

}  // namespace

// KMOD_SHIFT and its siblings each cover the left and right key, so either one sets the bit. Lock
// states such as caps lock are dropped.
uint16_t modifiers_from_sdl(uint16_t mod) {
  uint16_t out = 0;
  if (mod & KMOD_SHIFT) out |= MOD_SHIFT;
  if (mod & KMOD_CTRL) out |= MOD_CTRL;
  if (mod & KMOD_ALT) out |= MOD_ALT;
  if (mod & KMOD_GUI) out |= MOD_META;
  return out;
}

// Gives a new finger the lowest index not in use, so indices stay small and are reused: with 0, 1
// and 2 down, lifting 1 makes the next finger 1 again. Without `allocate`, an unknown finger gets
// -1 and nothing is stored.
int SdlInputTranslator::touch_index(SDL_FingerID finger, bool allocate) {
  auto it = _fingers.find(finger);
  if (it != _fingers.end()) return it->second;
  if (!allocate) return -1;
  int index = 0;
  for (bool taken = true; taken; ++index) {
    taken = false;
    for (const auto& [f, i] : _fingers) taken = taken || i == index;
    if (!taken) break;
  }
  _fingers[finger] = index;
  return index;
}

std::optional<InputEvent> SdlInputTranslator::translate(const SDL_Event& ev) {
  switch (ev.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      return InputEvent::key(ev.key.keysym.sym, ev.type == SDL_KEYDOWN, ev.key.keysym.scancode,
                             modifiers_from_sdl(ev.key.keysym.mod), ev.key.repeat != 0);
    case SDL_TEXTINPUT:
      return InputEvent::text_input(ev.text.text);
    case SDL_TEXTEDITING:
      return InputEvent::text_editing(ev.edit.text, ev.edit.start, ev.edit.length);
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      // The same finger also arrives as a finger event, so passing this one on would report a
      // touch twice.
      if (ev.button.which == SDL_TOUCH_MOUSEID) return std::nullopt;
      const Vec2 p = mapping.to_interface({double(ev.button.x), double(ev.button.y)});
      // The cast works because MouseButton uses SDL's button numbers. The button event holds no
      // mask of its own, so the held buttons are asked from SDL.
      auto e = InputEvent::mouse_button(static_cast<MouseButton>(ev.button.button), ev.type == SDL_MOUSEBUTTONDOWN, p,
                                        sdl_mask(SDL_GetMouseState(nullptr, nullptr)));
      // SDL counts clicks on the release as well; only the press is marked. A triple click (3)
      // also counts.
      e.double_click = ev.button.clicks >= 2 && e.pressed;
      return e;
    }
    case SDL_MOUSEMOTION: {
      if (ev.motion.which == SDL_TOUCH_MOUSEID) return std::nullopt;
      const Vec2 p = mapping.to_interface({double(ev.motion.x), double(ev.motion.y)});
      // A displacement needs only the scale, not the offset: at scale 3, a move of 12 pixels is 4
      // interface units. A zero scale is replaced by 1 to avoid dividing by zero.
      const double sx = mapping.scale.x == 0 ? 1 : mapping.scale.x;
      const double sy = mapping.scale.y == 0 ? 1 : mapping.scale.y;
      return InputEvent::mouse_motion(p, {ev.motion.xrel / sx, ev.motion.yrel / sy}, sdl_mask(ev.motion.state));
    }
    case SDL_MOUSEWHEEL: {
      if (ev.wheel.which == SDL_TOUCH_MOUSEID) return std::nullopt;
      int x = 0, y = 0;
      SDL_GetMouseState(&x, &y);
      double dx = ev.wheel.preciseX, dy = ev.wheel.preciseY;
      // SDL reports a flipped wheel with both signs reversed; turning them back keeps +y pointing
      // away from the player.
      if (ev.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) {
        dx = -dx;
        dy = -dy;
      }
      return InputEvent::mouse_wheel(mapping.to_interface({double(x), double(y)}), {dx, dy});
    }
    case SDL_FINGERDOWN:
    case SDL_FINGERUP: {
      const bool down = ev.type == SDL_FINGERDOWN;
      // Only a finger going down may claim an index, so a release of an unknown finger is dropped
      // below.
      const int index = touch_index(ev.tfinger.fingerId, down);
      if (index < 0) return std::nullopt;
      // Freed only after the lookup above, so the release still carries the finger's index.
      if (!down) _fingers.erase(ev.tfinger.fingerId);
      // SDL gives finger positions as fractions of the window: 0.5 across a 1280 pixel window is
      // pixel 640.
      const Vec2 px{ev.tfinger.x * mapping.window_size.x, ev.tfinger.y * mapping.window_size.y};
      return InputEvent::touch(index, down, mapping.to_interface(px));
    }
    case SDL_FINGERMOTION: {
      const int index = touch_index(ev.tfinger.fingerId, false);
      if (index < 0) return std::nullopt;
      const Vec2 px{ev.tfinger.x * mapping.window_size.x, ev.tfinger.y * mapping.window_size.y};
      const double sx = mapping.scale.x == 0 ? 1 : mapping.scale.x;
      const double sy = mapping.scale.y == 0 ? 1 : mapping.scale.y;
      const Vec2 rel{ev.tfinger.dx * mapping.window_size.x / sx, ev.tfinger.dy * mapping.window_size.y / sy};
      return InputEvent::touch_drag(index, mapping.to_interface(px), rel);
    }
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
      // The casts here and for the axis below rely on PadButton and PadAxis keeping SDL's
      // numbering.
      return InputEvent::pad_button(ev.cbutton.which, static_cast<PadButton>(ev.cbutton.button),
                                    ev.type == SDL_CONTROLLERBUTTONDOWN);
    case SDL_CONTROLLERAXISMOTION:
      return InputEvent::pad_axis(ev.caxis.which, static_cast<PadAxis>(ev.caxis.axis), axis_to_real(ev.caxis.value));
    default:
      return std::nullopt;
  }
}

void connect_sdl_text_input(Input& input, const ScreenMapping& mapping) {
  // By address: a copy would keep the window size of the moment it was connected.
  const ScreenMapping* live = &mapping;
  // Fractions are cut off, as SDL takes whole pixels.
  auto place = [live](const Rect2& area) {
    const Rect2 w = live->to_window(area);
    SDL_Rect r{static_cast<int>(w.position.x), static_cast<int>(w.position.y), static_cast<int>(w.size.x),
               static_cast<int>(w.size.y)};
    SDL_SetTextInputRect(&r);
  };
  // The area is set before text input starts, so the on-screen keyboard or IME has the field's
  // place from the beginning.
  input.on_start_text_input = [place](const Rect2& area) {
    place(area);
    SDL_StartTextInput();
  };
  input.on_text_input_area = place;
  input.on_stop_text_input = [] { SDL_StopTextInput(); };
  input.set_platform_touchscreen(sdl_has_touchscreen());
}

// Only direct devices count, meaning touchscreens; a trackpad that reports touches does not.
bool sdl_has_touchscreen() {
  for (int i = 0; i < SDL_GetNumTouchDevices(); ++i)
    if (SDL_GetTouchDeviceType(SDL_GetTouchDevice(i)) == SDL_TOUCH_DEVICE_DIRECT) return true;
  return false;
}

// ---------------------------------------------------------------------------

Controllers::~Controllers() { close_all(); }

bool Controllers::start() {
  // Face buttons are reported by position (SDL's A is the bottom button on every pad).
  // The action map binds positions, and the one confirm/cancel swap of a pad family
  // whose labels differ is made by the game rebinding those two actions, never here too.
  SDL_SetHint(SDL_HINT_GAMECONTROLLER_USE_BUTTON_LABELS, "0");
  // SDL counts subsystem starts, so the flag makes repeated calls take one start only, matched by
  // the single quit in close_all. Pads are looked for on every call.
  if (!_started) {
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
      log_warning(COMPONENT, std::string("game controllers unavailable: ") + SDL_GetError());
      return false;
    }
    _started = true;
  }
  refresh();
  return true;
}

void Controllers::refresh() {
  for (int i = 0; i < SDL_NumJoysticks(); ++i)
    if (SDL_IsGameController(i)) open(i);
}

// Each close removes a pad from `_pads`, which ends the loop, and emits `disconnected`; the
// destructor comes through here too. Handles are closed before the subsystem they belong to is
// shut down.
void Controllers::close_all() {
  while (!_pads.empty()) close(_pads.back().device);
  if (_started) {
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    _started = false;
  }
}

void Controllers::open(int joystick_index) {
  const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(joystick_index);
  // The same pad can be reported twice, by the scan in refresh and by SDL's added event, so one
  // already open is skipped. A negative id means SDL has no such device.
  if (id < 0 || _handles.count(id)) return;
  SDL_GameController* gc = SDL_GameControllerOpen(joystick_index);
  if (!gc) {
    log_warning(COMPONENT, std::string("cannot open pad: ") + SDL_GetError());
    return;
  }
  PadInfo info;
  info.device = id;
  const char* name = SDL_GameControllerName(gc);
  info.name = name ? name : "";
  char guid[64] = {};
  SDL_JoystickGetGUIDString(SDL_JoystickGetDeviceGUID(joystick_index), guid, sizeof guid);
  info.guid = guid;
  info.has_rumble = SDL_GameControllerHasRumble(gc) == SDL_TRUE;
  // Both records are in place before the signal, so a listener can already call pad or rumble for
  // this device.
  _handles[id] = gc;
  _pads.push_back(info);
  log_info(COMPONENT, "connected '" + info.name + "' (" + info.guid + ")");
  connected.emit(info);
}

void Controllers::close(int device) {
  auto it = std::find_if(_pads.begin(), _pads.end(), [&](const PadInfo& p) { return p.device == device; });
  if (it == _pads.end()) return;
  // Copied because the entry is erased before the log line and the signal use it. Listeners then
  // find the pad already gone from `_pads`.
  const PadInfo info = *it;
  _pads.erase(it);
  if (auto h = _handles.find(device); h != _handles.end()) {
    SDL_GameControllerClose(h->second);
    _handles.erase(h);
  }
  log_info(COMPONENT, "disconnected '" + info.name + "'");
  disconnected.emit(info);
}

bool Controllers::handle_event(const SDL_Event& ev) {
  switch (ev.type) {
    case SDL_CONTROLLERDEVICEADDED:
      open(ev.cdevice.which);  // a device index here
      return true;
    case SDL_CONTROLLERDEVICEREMOVED:
      close(ev.cdevice.which);  // an instance id here
      return true;
    case SDL_CONTROLLERDEVICEREMAPPED:
      return true;
    // A joystick without a mapping is only announced, not opened: it gets no handle and no place
    // in `_pads`.
    case SDL_JOYDEVICEADDED: {
      const int index = ev.jdevice.which;
      if (SDL_IsGameController(index)) return true;  // its controller notice opens it
      PadInfo info;
      info.device = SDL_JoystickGetDeviceInstanceID(index);
      const char* name = SDL_JoystickNameForIndex(index);
      info.name = name ? name : "";
      char guid[64] = {};
      SDL_JoystickGetGUIDString(SDL_JoystickGetDeviceGUID(index), guid, sizeof guid);
      info.guid = guid;
      log_info(COMPONENT, "no mapping for '" + info.name + "' (" + info.guid + ")");
      unrecognized.emit(info);
      return true;
    }
    default:
      return false;
  }
}

// The pointer leads into `_pads`, so it is good only until a pad is opened or closed. Null for an
// unknown device.
const PadInfo* Controllers::pad(int device) const {
  for (const auto& p : _pads)
    if (p.device == device) return &p;
  return nullptr;
}

bool Controllers::add_mapping(const std::string& mapping) {
  // SDL answers 1 for a new mapping and 0 for an updated one, so only a negative result is a
  // failure.
  if (SDL_GameControllerAddMapping(mapping.c_str()) < 0) {
    log_warning(COMPONENT, std::string("mapping rejected: ") + SDL_GetError());
    return false;
  }
  return true;
}

bool Controllers::has_mapping(const std::string& guid) {
  char* m = SDL_GameControllerMappingForGUID(SDL_JoystickGetGUIDFromString(guid.c_str()));
  const bool known = m != nullptr;
  // SDL allocates the string for the caller, who must free it; freeing null does nothing.
  SDL_free(m);
  return known;
}

bool Controllers::rumble(int device, double low, double high, int ms) {
  auto h = _handles.find(device);
  const PadInfo* p = pad(device);
  // Besides a missing pad, a duration of zero or less is refused, since a negative one would turn
  // into a huge unsigned number below.
  if (h == _handles.end() || !p || !p->has_rumble || ms <= 0) return false;
  // Strength is clamped first, so the product fits 16 bits: 0.5 becomes 32767 and anything above 1
  // becomes 65535.
  auto motor = [](double v) { return static_cast<Uint16>(std::clamp(v, 0.0, 1.0) * 0xFFFF); };
  return SDL_GameControllerRumble(h->second, motor(low), motor(high), static_cast<Uint32>(ms)) == 0;
}

void Controllers::rumble_all(double low, double high, int ms) {
  for (const auto& p : _pads) rumble(p.device, low, high, ms);
}

}  // namespace kelvari
