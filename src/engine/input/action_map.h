#pragma once
// The action map: named actions ("ui_accept", "ui_cancel", ...) and the keys,
// mouse buttons and pad inputs bound to each. Screens ask whether an event is
// an action rather than testing keys, so that rebinding and controllers work
// everywhere. Every action starts with its default bindings; the player's
// changes are saved to a config file and read back at start-up.
//
// Pad face buttons are numbered by position (A is the bottom button on every pad,
// whatever its label; see Controllers::start). "ui_accept" takes A and "ui_cancel" B;
// a pad family that confirms with the right button swaps them once, through
// `set_pad_button`.
//
// Axes count as pressed beyond a dead zone (strictly greater), per action;
// triggers use the map's trigger threshold instead, since they rest at 0 and
// travel only one way.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/config_file.h"
#include "engine/core/dict.h"
#include "engine/core/signal.h"
#include "engine/input/input_event.h"

namespace kelvari {

struct InputBinding {
  enum class Kind { KEY, PHYSICAL_KEY, MOUSE_BUTTON, PAD_BUTTON, PAD_AXIS };
  Kind kind = Kind::KEY;
  int32_t code = 0;        // keycode, scancode, mouse button, pad button or pad axis
  int axis_sign = 1;       // for axes: +1 or -1, the direction that presses
  int device = -1;         // for pads: -1 accepts any pad
  uint16_t modifiers = 0;  // for keys: modifiers that must be held

  static InputBinding key(int32_t keycode, uint16_t modifiers = 0);
  static InputBinding physical_key(int32_t scancode, uint16_t modifiers = 0);
  static InputBinding mouse(MouseButton b);
  static InputBinding pad_button(PadButton b, int device = -1);
  static InputBinding pad_axis(PadAxis a, int sign, int device = -1);

  bool is_keyboard() const { return kind == Kind::KEY || kind == Kind::PHYSICAL_KEY; }
  bool is_pad() const { return kind == Kind::PAD_BUTTON || kind == Kind::PAD_AXIS; }

  // Saved form: {"kind": "key", "key": "Return"}, {"kind": "pad_axis", "axis": 1, "sign": -1}, ...
  Dict to_dict() const;
  // Nothing for a dictionary that names no binding the map understands.
  static std::optional<InputBinding> from_dict(const Dict& d);
  // "Return", "Shift+Tab", "Mouse 1", "Pad A", "Pad Axis 1-".
  std::string display_text() const;

  bool operator==(const InputBinding&) const = default;
};

// How an event relates to one action.
struct ActionMatch {
  bool matches = false;   // some binding of the action is the event's input
  bool pressed = false;   // and it is held (an axis beyond its dead zone)
  double strength = 0.0;  // 0..1: 1 for buttons, scaled past the dead zone for axes
};

class ActionMap {
 public:
  static constexpr double DEFAULT_DEADZONE = 0.5;
  static constexpr const char* SECTION = "input";

  // Adds the interface's own actions ("ui_accept", "ui_left", "ui_focus_next", ...) with
  // their default bindings. A game adds its own actions beside them, before `load`, so
  // that the player's saved bindings for them are read.
  void load_defaults();

  void add_action(const std::string& name, double deadzone = DEFAULT_DEADZONE);
  // An action that starts with `defaults` (and goes back to them on a reset). For an
  // action already there, only the defaults and dead zone change; its bindings stay.
  void add_action(const std::string& name, std::vector<InputBinding> defaults, double deadzone = DEFAULT_DEADZONE);
  bool has_action(std::string_view name) const;
  void erase_action(std::string_view name);
  std::vector<std::string> actions() const;

  double deadzone(std::string_view name) const;
  void set_deadzone(std::string_view name, double deadzone);
  double trigger_threshold() const { return _trigger_threshold; }
  void set_trigger_threshold(double t) { _trigger_threshold = t; }

  const std::vector<InputBinding>& bindings(std::string_view name) const;
  void add_binding(std::string_view name, const InputBinding& binding);  // no duplicates
  void erase_binding(std::string_view name, const InputBinding& binding);
  void clear_bindings(std::string_view name);
  // Replaces one binding by another (the player's rebinding of a key).
  void rebind(std::string_view name, const InputBinding& from, const InputBinding& to);
  // Replaces every pad-button binding of the action by one to `b` on any pad
  // (keys and other bindings stay): confirm and cancel follow the pad's face layout.
  void set_pad_button(std::string_view name, PadButton b);
  // Back to the bindings the action started with.
  void reset_to_defaults(std::string_view name);
  void reset_all_to_defaults();
  // The bindings an action started with (empty for an action added later).
  std::vector<InputBinding> default_bindings(std::string_view name) const;

  // With `exact`, key modifiers must match exactly; otherwise extra held
  // modifiers are allowed.
  ActionMatch match(const InputEvent& event, std::string_view name, bool exact = false) const;
  bool is_action(const InputEvent& event, std::string_view name, bool exact = false) const {
    return match(event, name, exact).matches;
  }
  // A press of the action: key repeats count only with `allow_echo`.
  bool is_action_pressed(const InputEvent& event, std::string_view name, bool allow_echo = false,
                         bool exact = false) const;
  bool is_action_released(const InputEvent& event, std::string_view name, bool exact = false) const;
  // Every action the event belongs to, in the map's order.
  std::vector<std::string> actions_of(const InputEvent& event) const;
  // Texts of an action's keyboard bindings ("R", "Space"), for hints.
  std::vector<std::string> key_names(std::string_view name) const;

  // Saving: one key per action holding its bindings as a JSON array. Only
  // actions that differ from their defaults are written, so new defaults reach
  // players who never changed them.
  void save_to(ConfigFile& file, std::string_view section = SECTION) const;
  // Reads what `save_to` wrote; bindings it cannot read are skipped with a
  // warning, unknown actions are ignored.
  void load_from(const ConfigFile& file, std::string_view section = SECTION);
  bool save(const fs::path& path) const;
  bool load(const fs::path& path);

  // The action whose bindings changed.
  Signal<std::string> bindings_changed;

 private:
  struct Action {
    std::string name;
    double deadzone = DEFAULT_DEADZONE;
    std::vector<InputBinding> bindings;
    std::vector<InputBinding> defaults;
  };
  Action* find(std::string_view name);
  const Action* find(std::string_view name) const;
  ActionMatch match_binding(const InputEvent& e, const InputBinding& b, double deadzone, bool exact) const;

  std::vector<Action> _actions;
  double _trigger_threshold = 0.5;
};

// The keyboard layout's label of a physical key ("Z" for the key that reads Y
// on a German layout).
std::string physical_key_label(int32_t scancode);

}  // namespace kelvari
