/*
 * Declares two independent title-screen widgets that animate in the same way, through a countdown
 * run by process(). The menu reports a chosen row by signal and hides itself on close(), while the
 * credits panel only reports the wish to close and leaves the hiding to hide_popup().
 */
#pragma once
// The title screen's side menu (Collection, Match history, Credits, Log out)
// over a cover that closes it, and the credits panel.

#include <array>

#include "engine/core/signal.h"
#include "engine/core/task.h"
#include "engine/ui/button.h"
#include "engine/ui/container.h"
#include "engine/ui/label.h"
#include "engine/ui/widgets.h"

namespace kelvari {

class MenuSelector;

class HamburgerMenu : public Control {
  KELVARI_NODE(HamburgerMenu, Control)

 public:
  // The values index _rows and the tables in the constructor. ROW_COUNT is the array size, not a
  // row, and must not be passed to row().
  enum Row { COLLECTION, MATCH_HISTORY, CREDITS, LOG_OUT, ROW_COUNT };
  static constexpr double PANEL_WIDTH = 150.0;
  static constexpr double ROW_HEIGHT = 28.0;
  static constexpr double ANIMATION_SECONDS = 0.15;
  static constexpr const char* DOT_TEXTURE = "art/ui/hud/notification_dot.png";

  HamburgerMenu();

  Signal<> collection_pressed;
  Signal<> match_history_pressed;
  Signal<> credits_pressed;
  Signal<> log_out_pressed;
  // Emitted when the closing animation has finished, not when it starts.
  Signal<> closed;

  void open();
  void close();
  void close_silent();
  void set_collection_notification(bool on);
  void set_match_history_visible(bool on);
  void focus_first_row();

  bool is_hiding() const { return _hiding; }
  bool is_showing() const { return _showing; }
  Button& row(Row r) { return *_rows[r]; }
  Control& notification_dot() { return *_dot; }
  Control& cover() { return *_cover; }
  Control& panel() { return *_panel; }
  MenuSelector& ring() { return *_ring; }

 protected:
  void on_enter_tree() override;
  void on_exit_tree() override;
  void process(double delta) override;

 private:
  bool handle_controller_event(const InputEvent& event);
  void rest_pose();

  Control* _cover = nullptr;
  PanelContainer* _panel = nullptr;
  std::array<Button*, ROW_COUNT> _rows{};
  ImageRect* _dot = nullptr;
  MenuSelector* _ring = nullptr;
  // Seconds left of the running animation; 0 means none is running.
  double _anim_left = 0;
  // Never true together with _hiding. Both are false once the menu is at rest, open or hidden.
  bool _showing = false;
  bool _hiding = false;
  ScopedConnection _handler;
};

class CreditsPopup : public Control {
  KELVARI_NODE(CreditsPopup, Control)

 public:
  static constexpr const char* BODY_KEY = "ui.credits.body";
  static constexpr double ANIMATION_SECONDS = 0.15;

  CreditsPopup();

  // Emitted by the back button and the cover while the popup is still shown.
  Signal<> closed;
  void show_popup();
  Task<> hide_popup();
  bool is_hiding() const { return _hiding; }

  Button& back_button() { return *_back; }
  Control& cover() { return *_cover; }
  PanelContainer& panel() { return *_panel; }
  Label& body_label() { return *_body; }

 protected:
  void process(double delta) override;

 private:
  Control* _cover = nullptr;
  PanelContainer* _panel = nullptr;
  Label* _body = nullptr;
  Button* _back = nullptr;
  double _anim_left = 0;
  bool _hiding = false;
  // Marks the end of the fade and is awaited by hide_popup(); it is separate from closed, which
  // comes before the fade.
  Signal<> _hidden;
};

}  // namespace kelvari
