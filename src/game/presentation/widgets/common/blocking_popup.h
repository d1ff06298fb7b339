#pragma once
// The modal message box that stops play until the player reacts: a title, a
// message, an optional dismiss button and an optional quit button. It runs its
// own controller navigation between its two buttons before any screen sees
// the event, and it never hides itself: its owner decides what a dismissal
// means. Quitting goes through the application's flush-then-quit path.

#include <string>

#include "engine/core/signal.h"
#include "engine/ui/button.h"
#include "engine/ui/container.h"
#include "engine/ui/label.h"

namespace kelvari {

class MenuSelector;

class BlockingPopup : public Control {
  KELVARI_NODE(BlockingPopup, Control)

 public:
  static constexpr const char* DEFAULT_DISMISS_LABEL = "ui.cancel.label";
  static constexpr const char* QUIT_LABEL = "ui.quit.label";
  static constexpr double PANEL_WIDTH = 300.0;

  // Texts the game passes (translation keys or translated texts) or texts
  // from outside (a server notice), which are shown literally: never looked
  // up as keys. The dismiss label is always the game's own key.
  enum class TextSource { GAME, OUTSIDE };

  BlockingPopup();

  void show_message(const std::string& title_text, const std::string& body_text, bool can_dismiss = false,
                    const std::string& dismiss_label = "", bool show_quit = true, TextSource source = TextSource::GAME);

  Signal<> dismissed;

  Label& title_label() { return *_title; }
  Label& body_label() { return *_body; }
  Button& dismiss_button() { return *_dismiss; }
  Button& quit_button() { return *_quit; }
  PanelContainer& panel() { return *_panel; }
  MenuSelector& ring() { return *_ring; }
  // It and every parent shown (a hidden layer counts as hidden).
  bool is_active() const;
  // The controller stage; true when the event was consumed.
  bool handle_controller_event(const InputEvent& event);

 protected:
  void on_enter_tree() override;
  void on_exit_tree() override;

 private:
  void press_dismiss();
  void press_quit();
  void focus_first_visible();
  Button* focused_button() const;
  void follow_focus(Button* button);

  PanelContainer* _panel = nullptr;
  Label* _title = nullptr;
  Label* _body = nullptr;
  Button* _dismiss = nullptr;
  Button* _quit = nullptr;
  MenuSelector* _ring = nullptr;
  ScopedConnection _input_handler;
  uint64_t _focus_generation = 0;
};

}  // namespace kelvari
