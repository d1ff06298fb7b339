#pragma once
// Play-through scripts: the steps a player takes through the real screens
// (press, hover, drag, tap, a pad button, a key, a right click, any key), the waits between
// them (for a screen, a node or a text) and the checks (expect), read from a
// JSON file. The same script plays by mouse, by controller only and by touch
// only; the driver (play_driver.h) turns each step into the input events of
// the chosen kind.
//
//   {"name": "launch_to_menu",
//    "steps": [{"wait_screen": "title"},
//              {"wait_node": "PressAnyKey"},
//              {"any_key": true},
//              {"expect_node": "Menu", "visible": true}]}
//
// A whole run, whose rounds meet screens in an order the script cannot know,
// is a "repeat" of one round's steps, each marked with the screens it is for:
//
//   {"repeat": 12, "steps": [{"wait_screen": ["shop", "event", "run_summary"]},
//                            {"press": "ShopUI/BattleButton", "if_screen": "shop"}, ...]}
//
// and a step for what shows only sometimes (a present after a level-up) is
// marked with the control it is for ("if_node").
//
// A target names a control: its name, or names of ancestors and its own
// joined by "/" ("TitlePopup/DismissButton": a DismissButton inside a node
// named TitlePopup), the first shown one of the live tree.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/dict.h"

namespace kelvari {

enum class PlayInput { MOUSE, CONTROLLER, TOUCH };
const char* play_input_name(PlayInput input);
std::optional<PlayInput> play_input_named(const std::string& name);

struct PlayStep {
  // "press", "hover", "drag", "tap", "pad", "key", "right_click", "any_key", "wait_screen", "wait_new_screen",
  // "wait_node", "wait_text", "wait_trinkets", "expect_screen", "expect_node", "expect_text",
  // "expect_focus", "expect_trinkets", "server", "frames".
  std::string kind;
  // The step's main value (a target, a screen, a text, a button, a key, a count).
  Dict value;
  // The whole step object, for its other fields ("to", "visible", "timeout").
  Dict fields;
  // The input kinds it runs under (all when empty).
  std::vector<PlayInput> only;
  double timeout_sec = 15.0;
  int index = 0;

  bool runs_under(PlayInput input) const;
  // "press NewRunButton", for the log.
  std::string describe() const;
};

struct PlayScript {
  std::string name;
  std::string about;
  // What the runner prepares before the game starts ("server", "user_data"; see tests/play/README.md).
  Dict setup = Dict::object();
  std::vector<PlayStep> steps;
  // The longest the whole script may take ("limit"); 0: the runner's own.
  double limit_sec = 0;

  // Nothing, with the reason in `error`, for a file or step it cannot read.
  static std::optional<PlayScript> parse(const Dict& document, std::string* error);
  static std::optional<PlayScript> load(const std::filesystem::path& file, std::string* error);

 private:
  static bool parse_steps(const Dict& steps, std::vector<PlayStep>& out, const std::string& where,
                          std::string* error);
};

}  // namespace kelvari
