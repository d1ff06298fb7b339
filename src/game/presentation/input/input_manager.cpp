/*
 * Decides from the stream of input events whether the player is on pointer or controller, and
 * keeps the confirm and cancel actions on the right physical pad buttons. handle_event sorts the
 * events and set_mode applies a switch and announces it; mouse motion first has to pass
 * mouse_takes_over. Separately, construction and pads coming or going lead to
 * refresh_button_layout, which rebinds the action map.
 */
#include "game/presentation/input/input_manager.h"

#include <algorithm>
#include <cctype>

#include "engine/core/log.h"
#include "engine/core/os/os_services.h"
#include "engine/core/services.h"
#include "engine/input/sdl_input.h"
#include "engine/scene/scene_tree.h"
#include "engine/ui/gui.h"
#include "engine/ui/scroll.h"
#include "game/presentation/input/ui_nav.h"
#include "game/presentation/settings/settings_manager.h"

namespace kelvari {

namespace {
constexpr std::string_view COMPONENT = "InputManager";

std::string lower(std::string s) {
  // The unsigned char parameter matters: std::tolower is undefined for negative values, which
  // non-ASCII bytes of a pad name can give.
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}
}  // namespace

InputManager::InputManager(InputManagerOptions options) : _options(std::move(options)) {
  if (_options.tree) {
    _connections += _options.tree->node_added.connect([this](Node* node) {
      // Looked up when a node enters, so the hook may be set after construction; containers that
      // entered before that are not revisited.
      if (!scroll_assist_hook) return;
      if (auto* scroll = dynamic_cast<ScrollContainer*>(node)) scroll_assist_hook(*scroll);
    });
  }
  apply_cursor();
  refresh_button_layout();
}

InputManager::~InputManager() = default;

InputManager* InputManager::find() { return services().find<InputManager>(); }

uint64_t InputManager::now_ms() const {
  if (_options.clock_ms) return _options.clock_ms();
  return _options.tree ? _options.tree->ticks_msec() : 0;
}

void InputManager::handle_event(const InputEvent& event) {
  if (UiNav::is_controller_event(event)) {
    _last_gamepad_event = static_cast<int64_t>(now_ms());
    _mouse_travel = 0.0;
    set_mode(true);
    return;
  }
  // Events that are neither pad nor pointer leave the mode as it is. Of the pointer events only
  // motion has to earn the switch; the others take over at once.
  if (!UiNav::is_pointer_event(event)) return;
  if (event.type == InputEventType::MOUSE_MOTION && !mouse_takes_over(event)) return;
  _mouse_travel = 0.0;
  set_mode(false);
}

bool InputManager::mouse_takes_over(const InputEvent& motion) {
  if (!_controller) return true;
  const int64_t now = static_cast<int64_t>(now_ms());
  // After a pad event at 1000 ms, motion is ignored up to 1499 ms. The starting value of -5000
  // keeps this from blocking the mouse when the clock begins at 0.
  if (now - _last_gamepad_event < GAMEPAD_GRACE_MS) return false;
  if (now - _last_counted_motion > MOUSE_ACCUM_DECAY_MS) _mouse_travel = 0.0;
  // Stamped before the floor test, so even motions too small to count keep the sum from expiring;
  // only a gap of more than 400 ms clears it.
  _last_counted_motion = now;
  // Measured on the screen, not the canvas: in a window three times the canvas
  // a slow hand moves a third of a canvas pixel per event and would never count.
  const Vec2 scale = _options.screen_scale ? _options.screen_scale() : Vec2{1, 1};
  const double step = Vec2{motion.relative.x * scale.x, motion.relative.y * scale.y}.length();
  if (step <= MOUSE_EVENT_FLOOR) return false;
  // At a screen scale of 3, motions of 2 canvas pixels add 6 each, so the third reaches 18 and
  // takes over.
  _mouse_travel += step;
  return _mouse_travel >= MOUSE_TAKEOVER_DISTANCE;
}

void InputManager::set_mode(bool controller) {
  // Stops `changed` from firing again for each further event of the same kind.
  if (_controller == controller && _gamepad == controller) return;
  _controller = controller;
  _gamepad = controller;
  apply_cursor();
  // Back on the pointer, no button keeps the frame the controller's focus drew.
  if (!controller && _options.gui) _options.gui->set_focus_visible(false);
  // Emitted last, so listeners already see the new mode, cursor and focus state.
  changed.emit(controller);
}

void InputManager::apply_cursor() {
  if (_options.gui) _options.gui->set_cursor_visible(!(keep_os_cursor_hidden || _controller));
}

// PadButton names a position by its Xbox letter, so the Nintendo labels swap in pairs, A with B
// and X with Y. The returns after the switches serve only values outside the enum.
PadButton InputManager::physical_face_button(Layout layout, FaceButton face) {
  if (layout == Layout::NINTENDO) {
    switch (face) {
      case FaceButton::A:
        return PadButton::B;  // east
      case FaceButton::B:
        return PadButton::A;  // south
      case FaceButton::X:
        return PadButton::Y;  // north
      case FaceButton::Y:
        return PadButton::X;  // west
    }
    return PadButton::A;
  }
  switch (face) {
    case FaceButton::A:
      return PadButton::A;
    case FaceButton::B:
      return PadButton::B;
    case FaceButton::X:
      return PadButton::X;
    case FaceButton::Y:
      return PadButton::Y;
  }
  return PadButton::A;
}

bool InputManager::is_face_button_pressed(const InputEvent& event, FaceButton face) const {
  return event.type == InputEventType::PAD_BUTTON && event.pressed &&
         event.button == static_cast<int>(physical_face_button(face));
}

void InputManager::refresh_button_layout() {
  const SettingsManager* settings = SettingsManager::find();
  // Without a settings manager the layout is detected as for "auto"; a preference other than
  // "nintendo" or "auto" gives XBOX.
  const std::string pref = settings ? settings->get_button_layout_pref() : "auto";
  Layout layout = Layout::XBOX;
  if (pref == "nintendo") {
    layout = Layout::NINTENDO;
  } else if (pref == "auto" && _options.pad_names) {
    for (const std::string& name : _options.pad_names()) {
      const std::string l = lower(name);
      // One matching pad among those connected is enough: "Pro Controller" is lowered and then
      // contains "pro controller".
      for (std::string_view hint : NINTENDO_NAME_HINTS)
        if (l.find(hint) != std::string::npos) layout = Layout::NINTENDO;
    }
  }
  const bool layout_changed = layout != _layout;
  _layout = layout;
  // Rebound on every refresh: a screen may have reset the map since.
  if (ActionMap* map = _options.actions) {
    if (map->has_action(CONFIRM_ACTION)) map->set_pad_button(CONFIRM_ACTION, physical_face_button(FaceButton::A));
    if (map->has_action(CANCEL_ACTION)) map->set_pad_button(CANCEL_ACTION, physical_face_button(FaceButton::B));
  }
  // Comes after the rebinding, so a listener that reads the action map finds the new buttons.
  if (layout_changed) button_layout_changed.emit(_layout);
}

std::string InputManager::build_r2_fallback_mapping(const std::string& guid, const std::string& joy_name) {
  // A comma in the name would start a field of its own in the mapping text.
  if (guid.empty() || joy_name.find(',') != std::string::npos) return "";
  return guid + "," + joy_name + "," + std::string(ANDROID_FALLBACK_BINDINGS) + ",paddle1:b16,platform:Android";
}

void InputManager::on_pad_connected(const PadInfo& pad) {
  const OsServices* os = services().find<OsServices>();
  const bool android = os && os->platform() == PlatformKind::ANDROID;
  // A missing has_mapping callback counts as no mapping known, so the fallback is tried.
  if (android && !(_options.has_mapping && _options.has_mapping(pad.guid)) && !_remapped_pads.count(pad.guid)) {
    const std::string mapping = build_r2_fallback_mapping(pad.guid, pad.name);
    if (!mapping.empty()) {
      // Recorded before the attempt, so a refused mapping is not tried again when the same pad
      // reconnects.
      _remapped_pads.insert(pad.guid);
      if (_options.add_mapping && !_options.add_mapping(mapping))
        log_warning(COMPONENT, "the fallback mapping for pad " + pad.guid + " was refused");
    }
  }
  refresh_button_layout();
}

// Under "auto" the layout returns to XBOX once no listed pad name matches a hint.
void InputManager::on_pad_disconnected() { refresh_button_layout(); }

}  // namespace kelvari
