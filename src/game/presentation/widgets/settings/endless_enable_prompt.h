#pragma once
// The confirmation that switches endless mode on: the player types a fixed
// phrase, exactly, and confirms. It reports `confirmed` once per showing and
// `closed` after it has hidden, whether confirmed or cancelled.

#include <string>

#include "engine/core/signal.h"
#include "engine/ui/button.h"
#include "engine/ui/container.h"
#include "engine/ui/label.h"
#include "engine/ui/line_edit.h"

namespace kelvari {

class PlatformClient;

class EndlessEnablePrompt : public Control {
  KELVARI_NODE(EndlessEnablePrompt, Control)

 public:
  static constexpr const char* REQUIRED_PHRASE = "Y XHPM LDGLGQMV RXRX";
  static constexpr int MAX_LENGTH = 20;
  static constexpr double HIDE_SECONDS = 0.15;

  EndlessEnablePrompt();

  void play_show_animation();
  bool is_hiding() const { return _hiding; }
  bool is_ready() const { return _field->text() == REQUIRED_PHRASE; }

  Signal<> confirmed;
  Signal<> closed;

  // The desktop platform's on-screen keyboard for pads (null: none).
  PlatformClient* platform_client = nullptr;
  // The on-screen keyboard closed: with a controller and the phrase typed, Confirm takes focus.
  void gamepad_keyboard_dismissed();

  LineEdit& field() { return *_field; }
  Button& confirm_button() { return *_confirm; }
  Button& cancel_button() { return *_cancel; }
  Label& phrase_label() { return *_phrase; }
  Control& panel() { return *_panel; }

 protected:
  void on_enter_tree() override;
  void on_exit_tree() override;
  void process(double delta) override;

 private:
  void update_confirm();
  void try_confirm();
  void cancel();
  void start_hide();
  void open_gamepad_keyboard();
  bool handle_controller_event(const InputEvent& event);

  PanelContainer* _panel = nullptr;
  Label* _phrase = nullptr;
  LineEdit* _field = nullptr;
  Button* _confirm = nullptr;
  Button* _cancel = nullptr;
  bool _hiding = false;
  double _hide_left = 0;
  ScopedConnection _handler;
};

}  // namespace kelvari
