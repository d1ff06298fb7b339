/*
 * Decides which named actions an input event belongs to, and keeps each action's bindings editable
 * and savable. Queries look an action up with find, a linear scan of _actions, and match then runs
 * match_binding over its list and keeps the strongest result. An action holds its current bindings
 * beside its defaults: resets copy the defaults back, and saving compares the two lists. Edits to
 * an existing action's bindings emit bindings_changed after the list has been updated. Actions
 * must be added before load, because load_from skips saved entries whose name it does not find.
 */
#include "engine/input/action_map.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

#include "engine/core/log.h"

namespace kelvari {

namespace {

constexpr const char* COMPONENT = "ActionMap";

// These strings are the saved form of a kind. from_dict compares against the same literals, so
// changing one here alone makes saved bindings unreadable.
const char* kind_name(InputBinding::Kind k) {
  switch (k) {
    case InputBinding::Kind::KEY:
      return "key";
    case InputBinding::Kind::PHYSICAL_KEY:
      return "physical_key";
    case InputBinding::Kind::MOUSE_BUTTON:
      return "mouse";
    case InputBinding::Kind::PAD_BUTTON:
      return "pad_button";
    case InputBinding::Kind::PAD_AXIS:
      return "pad_axis";
  }
  return "key";
}

// Indexed by the PadButton value in display_text, so the order must follow that enum, with an
// entry for every value up to TOUCHPAD.
const char* const PAD_BUTTON_NAMES[] = {
    "A",  "B",    "X",    "Y",     "Back", "Guide",    "Start",    "Left Stick", "Right Stick", "LB",      "RB",
    "Up", "Down", "Left", "Right", "Misc", "Paddle 1", "Paddle 2", "Paddle 3",   "Paddle 4",    "Touchpad"};

std::string modifier_prefix(uint16_t mods) {
  std::string s;
  if (mods & MOD_CTRL) s += "Ctrl+";
  if (mods & MOD_ALT) s += "Alt+";
  if (mods & MOD_SHIFT) s += "Shift+";
  if (mods & MOD_META) s += "Meta+";
  return s;
}

// With Shift wanted and Ctrl+Shift held, the loose test passes because the wanted bit is among
// those held, while the exact test fails. A binding that wants no modifiers passes the loose test
// whatever is held.
bool modifiers_fit(uint16_t wanted, uint16_t held, bool exact) {
  return exact ? wanted == held : (wanted & held) == wanted;
}

}  // namespace

// Fields a kind does not use get the same values as the struct's defaults, since operator==
// compares every field and the duplicate checks rely on it.
InputBinding InputBinding::key(int32_t keycode, uint16_t modifiers) { return {Kind::KEY, keycode, 1, -1, modifiers}; }
InputBinding InputBinding::physical_key(int32_t scancode, uint16_t modifiers) {
  return {Kind::PHYSICAL_KEY, scancode, 1, -1, modifiers};
}
InputBinding InputBinding::mouse(MouseButton b) { return {Kind::MOUSE_BUTTON, static_cast<int>(b), 1, -1, 0}; }
InputBinding InputBinding::pad_button(PadButton b, int device) {
  return {Kind::PAD_BUTTON, static_cast<int>(b), 1, device, 0};
}
InputBinding InputBinding::pad_axis(PadAxis a, int sign, int device) {
  // A sign of 0 or above becomes 1 and a negative one -1, so match_binding can multiply by it
  // without scaling the axis value.
  return {Kind::PAD_AXIS, static_cast<int>(a), sign < 0 ? -1 : 1, device, 0};
}

Dict InputBinding::to_dict() const {
  Dict d = Dict::object();
  d["kind"] = kind_name(kind);
  switch (kind) {
    case Kind::KEY:
      d["key"] = SDL_GetKeyName(code);
      d["code"] = code;
      break;
    case Kind::PHYSICAL_KEY:
      d["scancode"] = code;
      break;
    case Kind::MOUSE_BUTTON:
    case Kind::PAD_BUTTON:
      d["button"] = code;
      break;
    case Kind::PAD_AXIS:
      d["axis"] = code;
      d["sign"] = axis_sign;
      break;
  }
  if (is_pad()) d["device"] = device;
  // Left out when zero, which is what from_dict assumes for a missing entry.
  if (modifiers != 0) d["modifiers"] = modifiers;
  return d;
}

std::optional<InputBinding> InputBinding::from_dict(const Dict& d) {
  const std::string kind = dict_str(d, "kind");
  InputBinding b;
  // Keeps only the low four bits: a stored 19 (binary 10011) becomes 3.
  b.modifiers = static_cast<uint16_t>(dict_int(d, "modifiers", 0) & 0xF);
  b.device = dict_int32(d, "device", -1);
  if (kind == "key") {
    b.kind = Kind::KEY;
    // The name is what a person edits; the code stands in for names SDL cannot read back.
    const std::string name = dict_str(d, "key");
    // SDL_GetKeyFromName gives SDLK_UNKNOWN for a name it does not recognise, so an empty name and
    // a misspelt one both fall through to the code.
    b.code = name.empty() ? SDLK_UNKNOWN : SDL_GetKeyFromName(name.c_str());
    if (b.code == SDLK_UNKNOWN) b.code = dict_int32(d, "code", SDLK_UNKNOWN);
    if (b.code == SDLK_UNKNOWN) return std::nullopt;
  } else if (kind == "physical_key") {
    b.kind = Kind::PHYSICAL_KEY;
    // A missing entry reads as 0, which the range check rejects.
    b.code = dict_int32(d, "scancode", 0);
    if (b.code <= 0 || b.code >= SDL_NUM_SCANCODES) return std::nullopt;
  } else if (kind == "mouse") {
    b.kind = Kind::MOUSE_BUTTON;
    b.code = dict_int32(d, "button", 0);
    if (b.code < 1 || b.code > 5) return std::nullopt;
  } else if (kind == "pad_button") {
    b.kind = Kind::PAD_BUTTON;
    // The fallback is -1 because 0 is a valid button, and a missing entry has to fail the range
    // check.
    b.code = dict_int32(d, "button", -1);
    if (b.code < 0 || b.code > static_cast<int>(PadButton::TOUCHPAD)) return std::nullopt;
  } else if (kind == "pad_axis") {
    b.kind = Kind::PAD_AXIS;
    b.code = dict_int32(d, "axis", -1);
    b.axis_sign = dict_int32(d, "sign", 1) < 0 ? -1 : 1;
    if (b.code < 0 || b.code > static_cast<int>(PadAxis::TRIGGER_RIGHT)) return std::nullopt;
  } else {
    return std::nullopt;
  }
  return b;
}

std::string InputBinding::display_text() const {
  switch (kind) {
    case Kind::KEY:
      return modifier_prefix(modifiers) + SDL_GetKeyName(code);
    case Kind::PHYSICAL_KEY:
      return modifier_prefix(modifiers) + physical_key_label(code);
    case Kind::MOUSE_BUTTON:
      return "Mouse " + std::to_string(code);
    case Kind::PAD_BUTTON:
      // The range is checked here too, since code is a public field and a binding need not have
      // come through from_dict.
      return std::string("Pad ") +
             (code >= 0 && code <= static_cast<int>(PadButton::TOUCHPAD) ? PAD_BUTTON_NAMES[code] : "?");
    case Kind::PAD_AXIS:
      return "Pad Axis " + std::to_string(code) + (axis_sign < 0 ? "-" : "+");
  }
  return "";
}

std::string physical_key_label(int32_t scancode) {
  const SDL_Keycode k = SDL_GetKeyFromScancode(static_cast<SDL_Scancode>(scancode));
  const char* name = SDL_GetKeyName(k);
  // SDL gives an empty name for a key the layout does not label; the scancode name, which ignores
  // the layout, is used then.
  if (name && *name) return name;
  return SDL_GetScancodeName(static_cast<SDL_Scancode>(scancode));
}

// ---------------------------------------------------------------------------

void ActionMap::load_defaults() {
  using B = InputBinding;
  // Passing a vector picks the overload that records the list as defaults as well as bindings,
  // which is what makes these actions resettable.
  auto def = [this](const std::string& name, std::vector<InputBinding> bindings) {
    add_action(name, std::move(bindings));
  };
  def("ui_accept", {B::key(SDLK_RETURN), B::key(SDLK_KP_ENTER), B::key(SDLK_SPACE), B::pad_button(PadButton::A)});
  def("ui_cancel", {B::key(SDLK_ESCAPE), B::pad_button(PadButton::B)});
  // SDL reports a stick pushed up as a negative Y value, hence -1 for up and 1 for down.
  def("ui_up", {B::key(SDLK_UP), B::pad_button(PadButton::DPAD_UP), B::pad_axis(PadAxis::LEFT_Y, -1)});
  def("ui_down", {B::key(SDLK_DOWN), B::pad_button(PadButton::DPAD_DOWN), B::pad_axis(PadAxis::LEFT_Y, 1)});
  def("ui_left", {B::key(SDLK_LEFT), B::pad_button(PadButton::DPAD_LEFT), B::pad_axis(PadAxis::LEFT_X, -1)});
  def("ui_right", {B::key(SDLK_RIGHT), B::pad_button(PadButton::DPAD_RIGHT), B::pad_axis(PadAxis::LEFT_X, 1)});
  def("ui_focus_next", {B::key(SDLK_TAB)});
  // A loose match of Shift+Tab also fits ui_focus_next, whose Tab binding wants no modifiers. Code
  // that tells the two apart has to test this action first or match with exact.
  def("ui_focus_prev", {B::key(SDLK_TAB, MOD_SHIFT)});
  def("ui_page_up", {B::key(SDLK_PAGEUP)});
  def("ui_page_down", {B::key(SDLK_PAGEDOWN)});
}

// The pointer leads into _actions, so it holds only until an action is added or erased.
ActionMap::Action* ActionMap::find(std::string_view name) {
  for (auto& a : _actions)
    if (a.name == name) return &a;
  return nullptr;
}

const ActionMap::Action* ActionMap::find(std::string_view name) const {
  return const_cast<ActionMap*>(this)->find(name);
}

void ActionMap::add_action(const std::string& name, double deadzone) {
  if (Action* a = find(name)) {
    a->deadzone = deadzone;
    return;
  }
  // Both lists start empty, so resetting this action clears whatever has been bound to it since.
  _actions.push_back(Action{name, deadzone, {}, {}});
}

void ActionMap::add_action(const std::string& name, std::vector<InputBinding> defaults, double deadzone) {
  if (Action* a = find(name)) {
    a->deadzone = deadzone;
    a->defaults = std::move(defaults);
    return;
  }
  // Braced initialisers are evaluated left to right, so the first list is copied before the move
  // empties the parameter. The copy has to stay ahead of the move.
  _actions.push_back(Action{name, deadzone, defaults, std::move(defaults)});
}

bool ActionMap::has_action(std::string_view name) const { return find(name) != nullptr; }

void ActionMap::erase_action(std::string_view name) {
  std::erase_if(_actions, [&](const Action& a) { return a.name == name; });
}

std::vector<std::string> ActionMap::actions() const {
  std::vector<std::string> out;
  for (const auto& a : _actions) out.push_back(a.name);
  return out;
}

double ActionMap::deadzone(std::string_view name) const {
  const Action* a = find(name);
  return a ? a->deadzone : DEFAULT_DEADZONE;
}

void ActionMap::set_deadzone(std::string_view name, double deadzone) {
  // match_binding scales strength by 1 - deadzone, so the value is kept within 0..1.
  if (Action* a = find(name)) a->deadzone = std::clamp(deadzone, 0.0, 1.0);
}

// Returns a reference to the live list, or to a shared empty one for an unknown name. Copy it
// before changing the action or the map while iterating.
const std::vector<InputBinding>& ActionMap::bindings(std::string_view name) const {
  static const std::vector<InputBinding> NONE;
  const Action* a = find(name);
  return a ? a->bindings : NONE;
}

void ActionMap::add_binding(std::string_view name, const InputBinding& binding) {
  Action* a = find(name);
  if (!a) {
    log_warning(COMPONENT, "no action '" + std::string(name) + "' to bind");
    return;
  }
  // A binding already present leaves the list alone and sends no signal.
  if (std::find(a->bindings.begin(), a->bindings.end(), binding) != a->bindings.end()) return;
  a->bindings.push_back(binding);
  bindings_changed.emit(a->name);
}

void ActionMap::erase_binding(std::string_view name, const InputBinding& binding) {
  Action* a = find(name);
  if (!a) return;
  // Comparing sizes shows whether anything was erased, so listeners hear nothing when the binding
  // was not there.
  const size_t before = a->bindings.size();
  std::erase(a->bindings, binding);
  if (a->bindings.size() != before) bindings_changed.emit(a->name);
}

void ActionMap::clear_bindings(std::string_view name) {
  Action* a = find(name);
  if (!a || a->bindings.empty()) return;
  a->bindings.clear();
  bindings_changed.emit(a->name);
}

void ActionMap::rebind(std::string_view name, const InputBinding& from, const InputBinding& to) {
  Action* a = find(name);
  if (!a) return;
  auto it = std::find(a->bindings.begin(), a->bindings.end(), from);
  const bool already = std::find(a->bindings.begin(), a->bindings.end(), to) != a->bindings.end();
  if (it == a->bindings.end()) {
    // When `from` is not bound, the call acts as an add.
    if (!already) a->bindings.push_back(to);
  } else if (already) {
    // Overwriting would leave `to` in the list twice, so `from` is dropped instead: rebinding
    // Return to Space in [Return, Space] leaves [Space].
    a->bindings.erase(it);
  } else {
    *it = to;
  }
  bindings_changed.emit(a->name);
}

void ActionMap::set_pad_button(std::string_view name, PadButton b) {
  Action* a = find(name);
  if (!a) return;
  // Bindings tied to one device go as well. The defaults stay as they were, so the change is saved
  // as the player's own and a reset undoes it.
  std::erase_if(a->bindings, [](const InputBinding& x) { return x.kind == InputBinding::Kind::PAD_BUTTON; });
  a->bindings.push_back(InputBinding::pad_button(b));
  bindings_changed.emit(a->name);
}

void ActionMap::reset_to_defaults(std::string_view name) {
  Action* a = find(name);
  // The comparison includes order: the same bindings in another order count as changed and are
  // copied back.
  if (!a || a->bindings == a->defaults) return;
  a->bindings = a->defaults;
  bindings_changed.emit(a->name);
}

void ActionMap::reset_all_to_defaults() {
  // actions() returns a copy of the names, so a bindings_changed listener may add or erase actions
  // during the loop.
  for (const auto& name : actions()) reset_to_defaults(name);
}

std::vector<InputBinding> ActionMap::default_bindings(std::string_view name) const {
  const Action* a = find(name);
  return a ? a->defaults : std::vector<InputBinding>{};
}

ActionMatch ActionMap::match_binding(const InputEvent& e, const InputBinding& b, double deadzone, bool exact) const {
  ActionMatch m;
  switch (b.kind) {
    case InputBinding::Kind::KEY:
    case InputBinding::Kind::PHYSICAL_KEY: {
      if (e.type != InputEventType::KEY) return m;
      const int32_t code = b.kind == InputBinding::Kind::KEY ? e.keycode : e.scancode;
      // SDL uses 0 for an unknown keycode or scancode. Without this test a binding left at code 0
      // would match every key event that lacks a code.
      if (code != b.code || code == 0) return m;
      // A release ends the action whatever modifiers are held by then.
      if (e.pressed && !modifiers_fit(b.modifiers, e.modifiers, exact)) return m;
      m.matches = true;
      m.pressed = e.pressed;
      break;
    }
    case InputBinding::Kind::MOUSE_BUTTON:
      if (e.type != InputEventType::MOUSE_BUTTON || e.button != b.code) return m;
      m.matches = true;
      m.pressed = e.pressed;
      break;
    case InputBinding::Kind::PAD_BUTTON:
      if (e.type != InputEventType::PAD_BUTTON || e.button != b.code) return m;
      if (b.device >= 0 && e.device != b.device) return m;
      m.matches = true;
      m.pressed = e.pressed;
      break;
    case InputBinding::Kind::PAD_AXIS: {
      if (e.type != InputEventType::PAD_AXIS || e.axis != b.code) return m;
      if (b.device >= 0 && e.device != b.device) return m;
      const double dz = is_trigger_axis(e.axis) ? _trigger_threshold : deadzone;
      // Turns the value towards the binding's direction: -0.8 on a binding with sign -1 gives 0.8,
      // and on one with sign 1 it stays -0.8 and cannot pass a dead zone of 0 or more.
      const double along = e.axis_value * b.axis_sign;
      // The axis matches even inside the dead zone, with pressed false. That is how Input learns
      // that a stick has come back and drops its hold on the action.
      m.matches = true;
      m.pressed = along > dz;
      // Rescales the travel past the dead zone to 0..1: with a dead zone of 0.5, a value of 0.75
      // gives 0.25 / 0.5 = 0.5. A dead zone of 1 or more would make the divisor zero or negative,
      // so it gives full strength.
      if (m.pressed) m.strength = dz >= 1.0 ? 1.0 : std::clamp((along - dz) / (1.0 - dz), 0.0, 1.0);
      // Returns here because the shared ending below would replace the analogue strength with a
      // plain 1 or 0.
      return m;
    }
  }
  m.strength = m.pressed ? 1.0 : 0.0;
  return m;
}

ActionMatch ActionMap::match(const InputEvent& event, std::string_view name, bool exact) const {
  ActionMatch best;
  const Action* a = find(name);
  if (!a) return best;
  for (const auto& b : a->bindings) {
    const ActionMatch m = match_binding(event, b, a->deadzone, exact);
    if (!m.matches) continue;
    // The first match stands until a stronger one appears. If both directions of an axis are
    // bound, -0.8 gives 0 for one and 0.6 for the other at a dead zone of 0.5, and the pressed one
    // wins.
    if (!best.matches || m.strength > best.strength) best = m;
  }
  return best;
}

bool ActionMap::is_action_pressed(const InputEvent& event, std::string_view name, bool allow_echo, bool exact) const {
  if (event.type == InputEventType::KEY && event.echo && !allow_echo) return false;
  const ActionMatch m = match(event, name, exact);
  return m.matches && m.pressed;
}

bool ActionMap::is_action_released(const InputEvent& event, std::string_view name, bool exact) const {
  // No earlier press is remembered, so each axis event at or inside the dead zone counts as a
  // release. Input keeps the state needed to see the change itself.
  const ActionMatch m = match(event, name, exact);
  return m.matches && !m.pressed;
}

std::vector<std::string> ActionMap::actions_of(const InputEvent& event) const {
  std::vector<std::string> out;
  for (const auto& a : _actions)
    if (match(event, a.name).matches) out.push_back(a.name);
  return out;
}

std::vector<std::string> ActionMap::key_names(std::string_view name) const {
  std::vector<std::string> out;
  for (const auto& b : bindings(name))
    if (b.is_keyboard()) out.push_back(b.display_text());
  return out;
}

void ActionMap::save_to(ConfigFile& file, std::string_view section) const {
  for (const auto& a : _actions) {
    if (a.bindings == a.defaults) {
      // Removes an entry from an earlier save; otherwise an action put back to its defaults would
      // get its old bindings again at the next load.
      file.erase_key(section, a.name);
      continue;
    }
    // An action whose bindings were all cleared is stored as an empty array, which load_from reads
    // back as no bindings.
    Dict list = Dict::array();
    for (const auto& b : a.bindings) list.push_back(b.to_dict());
    file.set_value(section, a.name, list);
  }
}

void ActionMap::load_from(const ConfigFile& file, std::string_view section) {
  // Only actions named in the section are touched; the others keep the bindings they have now.
  for (const auto& key : file.keys(section)) {
    Action* a = find(key);
    if (!a) continue;
    const Variant list = file.get_value(section, key);
    if (!list.is_array()) {
      log_warning(COMPONENT, "bindings of '" + key + "' are not a list; keeping the defaults");
      continue;
    }
    std::vector<InputBinding> read;
    for (const auto& item : list) {
      if (auto b = InputBinding::from_dict(item))
        read.push_back(*b);
      else
        log_warning(COMPONENT, "skipping an unreadable binding of '" + key + "': " + to_json(item));
    }
    // The new list is built in full first, so listeners get one signal per changed action and none
    // when the file agrees with the map.
    if (read != a->bindings) {
      a->bindings = std::move(read);
      bindings_changed.emit(a->name);
    }
  }
}

bool ActionMap::save(const fs::path& path) const {
  ConfigFile file;
  file.load(path);  // other sections of a shared file survive
  save_to(file);
  return file.save(path);
}

bool ActionMap::load(const fs::path& path) {
  ConfigFile file;
  // On failure the current bindings stay untouched.
  if (!file.load(path)) return false;
  load_from(file);
  return true;
}

}  // namespace kelvari
