#pragma once
// Which kind of input the player uses, pointer or controller, and which
// physical face buttons confirm and cancel. Screens listen to `changed` to show
// or clear focus rings, glyphs and hints; the system pointer hides in
// controller mode. A pad event takes over at once; the mouse takes back over
// only after a deliberate move (16 screen px within a short time, not within half a
// second of a pad event), so a bumped desk does not flicker the interface.
//
// It keeps running while the game is paused, and reads time from the tree's
// clock so tests can step it.

#include <array>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/signal.h"
#include "engine/input/action_map.h"
#include "engine/input/input_event.h"

namespace kelvari {

class SceneTree;
class Control;
class Gui;
class ScrollContainer;
struct PadInfo;

struct InputManagerOptions {
  ActionMap* actions = nullptr;  // where "ui_accept" and "ui_cancel" are rebound
  Gui* gui = nullptr;            // the pointer's visibility
  SceneTree* tree = nullptr;     // the clock, and new scroll containers
  // The names of the connected pads (the layout's "auto" looks at them).
  std::function<std::vector<std::string>()> pad_names{};
  // The platform's mapping database and registration (the Android fallback).
  std::function<bool(const std::string& guid)> has_mapping{};
  std::function<bool(const std::string& mapping)> add_mapping{};
  // Milliseconds since start; empty: the tree's clock.
  std::function<uint64_t()> clock_ms{};
  // Window (screen) points per canvas pixel: how far the hand moved the mouse
  // for one canvas pixel of motion; empty: one.
  std::function<Vec2()> screen_scale{};
};

class InputManager {
 public:
  enum class Layout { XBOX, NINTENDO };
  enum class FaceButton { A, B, X, Y };

  static constexpr std::array<std::string_view, 6> NINTENDO_NAME_HINTS = {"nintendo", "switch",  "joy-con",
                                                                          "joycon",   "joy con", "pro controller"};
  static constexpr double MOUSE_EVENT_FLOOR = 1.0;
  static constexpr double MOUSE_TAKEOVER_DISTANCE = 16.0;
  static constexpr int64_t MOUSE_ACCUM_DECAY_MS = 400;
  static constexpr int64_t GAMEPAD_GRACE_MS = 500;
  static constexpr std::string_view ANDROID_FALLBACK_BINDINGS =
      "leftx:a0,lefty:a1,dpdown:h0.4,rightstick:b8,rightshoulder:b10,rightx:a2,start:b6,righty:a3,dpleft:h0.8,"
      "lefttrigger:a4,x:b2,dpup:h0.1,back:b4,leftstick:b7,leftshoulder:b9,y:b3,a:b0,dpright:h0.2,righttrigger:a5,"
      "b:b1,dpup:b11,dpdown:b12,dpleft:b13,dpright:b14";
  static constexpr std::string_view CONFIRM_ACTION = "ui_accept";
  static constexpr std::string_view CANCEL_ACTION = "ui_cancel";

  explicit InputManager(InputManagerOptions options = {});
  ~InputManager();
  InputManager(const InputManager&) = delete;
  InputManager& operator=(const InputManager&) = delete;

  static InputManager* find();

  Signal<bool> changed;
  Signal<Layout> button_layout_changed;

  // Every input event, before the interface sees it.
  void handle_event(const InputEvent& event);

  bool is_using_controller() const { return _controller; }
  bool is_using_gamepad() const { return _gamepad; }
  Layout get_button_layout() const { return _layout; }
  static PadButton physical_face_button(Layout layout, FaceButton face);
  PadButton physical_face_button(FaceButton face) const { return physical_face_button(_layout, face); }
  bool is_face_button_pressed(const InputEvent& event, FaceButton face) const;
  void refresh_button_layout();
  static std::string build_r2_fallback_mapping(const std::string& guid, const std::string& joy_name);
  // A pad came in (or was there at start): the Android fallback, then the layout.
  void on_pad_connected(const PadInfo& pad);
  void on_pad_disconnected();

  // Set by the software cursor: the system pointer stays hidden in both modes.
  bool keep_os_cursor_hidden = false;
  // Gives each scroll container that enters the tree its touch assist.
  std::function<void(ScrollContainer&)> scroll_assist_hook;

  double mouse_travel() const { return _mouse_travel; }

 private:
  uint64_t now_ms() const;
  bool mouse_takes_over(const InputEvent& motion);
  void set_mode(bool controller);
  void apply_cursor();

  InputManagerOptions _options;
  bool _controller = false;
  bool _gamepad = false;
  Layout _layout = Layout::XBOX;
  double _mouse_travel = 0.0;
  int64_t _last_counted_motion = 0;
  int64_t _last_gamepad_event = -5000;
  std::set<std::string> _remapped_pads;
  ConnectionSet _connections;
};

}  // namespace kelvari
