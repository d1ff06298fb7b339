#pragma once
// The display-name prompt of the start-up checks: a field, a hint with the
// length rules and a confirm button enabled only for a valid name. It has no
// cancel: `prompt()` returns once a valid, trimmed name was submitted.

#include <string>
#include <string_view>

#include "engine/core/signal.h"
#include "engine/core/task.h"
#include "engine/ui/button.h"
#include "engine/ui/container.h"
#include "engine/ui/label.h"
#include "engine/ui/line_edit.h"

namespace kelvari {

class PlatformClient;

class NameEntryPrompt : public Control {
  KELVARI_NODE(NameEntryPrompt, Control)

 public:
  static constexpr int MIN_LENGTH = 2;
  static constexpr int MAX_LENGTH = 16;
  static constexpr double TOUCH_PANEL_TOP = 12.0;
  static constexpr double PLACEHOLDER_ALPHA = 0.45;
  static constexpr double ANIMATION_SECONDS = 0.15;
  static constexpr const char* PLACEHOLDER_KEY = "ui.name_entry.placeholder";
  static constexpr const char* HINT_KEY = "ui.name_entry.hint";
  static constexpr const char* TEXT_THEME = "text/large_description_text";

  NameEntryPrompt();

  Signal<std::string> submitted;
  Task<std::string> prompt();

  // Leading and trailing blanks removed.
  static std::string trimmed(std::string_view text);
  // Counted in characters; other players see the name, so control characters
  // and direction overrides are refused as well.
  static bool is_valid_name(std::string_view text);
  // The hint with exactly two "%d" filled with the limits, else unchanged.
  static std::string fill_hint(const std::string& text);

  // The platform's on-screen keyboard for pads (null: none).
  PlatformClient* platform_client = nullptr;
  void gamepad_keyboard_dismissed();

  LineEdit& field() { return *_field; }
  Button& confirm_button() { return *_confirm; }
  Label& hint_label() { return *_hint; }
  PanelContainer& panel() { return *_panel; }
  bool is_animating() const { return _anim_left > 0; }

 protected:
  void on_enter_tree() override;
  void on_exit_tree() override;
  void process(double delta) override;

 private:
  void update_confirm();
  void try_confirm();
  void apply_text_style();
  void place_panel();
  void open_gamepad_keyboard();
  bool handle_controller_event(const InputEvent& event);

  PanelContainer* _panel = nullptr;
  LineEdit* _field = nullptr;
  Label* _hint = nullptr;
  Button* _confirm = nullptr;
  double _anim_left = 0;
  bool _hiding = false;
  Signal<> _hidden;
  ScopedConnection _handler;
};

}  // namespace kelvari
