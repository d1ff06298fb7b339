/*
 * Declares a card button and the popup control that keeps a row of such cards. A card is filled
 * through setup from a SetData and a lock flag, and its two hint signals carry the card itself, so
 * one handler can serve several cards. The popup holds the choice as a set id rather than as a
 * card pointer, next to the casual or ranked mode. The outcome leaves through confirmed or
 * cancelled.
 */
#pragma once
// The choice before a new run: one card per set the picker offers (locked
// cards greyed, with a hint of the wins still missing), casual or ranked, and
// the last choice remembered in the settings.

#include <memory>
#include <string>
#include <vector>

#include "engine/core/signal.h"
#include "engine/core/task.h"
#include "engine/ui/button.h"
#include "engine/ui/container.h"
#include "engine/ui/label.h"
#include "engine/ui/widgets.h"

namespace kelvari {

// Named here only through references and pointers, so forward declarations are enough; code that
// touches their members needs the full headers.
struct SetData;
class MenuSelector;

class SetSelectButton : public Button {
  KELVARI_NODE(SetSelectButton, Button)

 public:
  // A banner of 64 in a card 96 high leaves 32 for everything else on the card, so changing either
  // height changes that remainder.
  static constexpr double WIDTH = 120.0;
  static constexpr double HEIGHT = 96.0;
  static constexpr double BANNER_HEIGHT = 64.0;
  static constexpr const char* SPOTLIGHT_GROUP = "set_select_card";
  static constexpr const char* FRAME_TEXTURE = "art/ui/title/set_card_frame.png";
  static constexpr const char* LOCK_TEXTURE = "art/ui/title/set_lock.png";

  SetSelectButton();

  std::string set_id;
  int unlock_wins = 0;
  bool is_locked = false;

  Signal<SetSelectButton*> lock_hint_requested;
  Signal<SetSelectButton*> lock_hint_cleared;

  void setup(const SetData& set, bool locked);
  void set_selected(bool on);
  void clear_focus_visual();

  bool is_grayscale() const;
  // Reads the ring node itself instead of a separate flag, so there is no second state to keep in
  // step with it.
  bool ring_shown() const { return _ring->visible(); }
  // The accessors returning references dereference child pointers without a check, so the children
  // must exist before they are called. The banner comes back as a pointer instead, which a caller
  // can test for null.
  Control& banner_area() { return *_banner_area; }
  Node* banner() const { return _banner; }
  Control& lock_mark() { return *_lock; }
  Label& name_label() { return *_name; }
  // The ring marks the selected card (touch mode without a controller).
  static bool ring_follows_selection();

  // Pointer or controller focus arriving and leaving.
  void enter();
  void leave();

 private:
  Control* _face = nullptr;
  Control* _banner_area = nullptr;
  Node* _banner = nullptr;
  ImageRect* _lock = nullptr;
  Label* _name = nullptr;
  NinePatchRect* _ring = nullptr;
  double _pulse = 0;
};

class SetSelectPopup : public Control {
  KELVARI_NODE(SetSelectPopup, Control)

 public:
  static constexpr const char* FALLBACK_SET_ID = "starter";
  static constexpr const char* LOCKED_HINT_KEY = "ui.set_select.locked_hint";
  static constexpr double OPEN_SECONDS = 0.2;
  static constexpr double CLOSE_SECONDS = 0.15;

  SetSelectPopup();

  Signal<std::string, bool> confirmed;
  Signal<> cancelled;

  void open();
  // Closing is a coroutine: a caller that has to act after it must co_await the task instead of
  // carrying on with its next statement.
  Task<> close_animated();
  void focus_default();

  // Refers to the popup's own string, so copy it if it has to outlive the popup or a later choice.
  const std::string& selected_set_id() const { return _selected; }
  bool is_ranked() const { return _ranked; }
  bool ranked_allowed() const { return _ranked_allowed; }
  // Opening is read from the time left, not from a flag: at the default of 0 the popup does not
  // count as opening, and any positive remainder does.
  bool is_opening() const { return _open_left > 0; }
  const std::vector<SetSelectButton*>& cards() const { return _cards; }
  SetSelectButton* card_for(const std::string& set_id) const;
  Button& ranked_button() { return *_ranked_button; }
  Button& casual_button() { return *_casual_button; }
  Button& confirm_button() { return *_confirm; }
  Button& cancel_button() { return *_cancel; }
  Label& hint_label() { return *_hint; }
  MenuSelector& ring() { return *_ring_selector; }

  // The hint of a locked card: the filled key and the player's progress.
  static std::string lock_hint_text(int unlock_wins, int runs_won);

 protected:
  void on_enter_tree() override;
  void on_exit_tree() override;
  void process(double delta) override;

 private:
  void rebuild_cards();
  void choose(const std::string& set_id);
  void set_mode(bool ranked);
  void redraw_cards();
  void wire_focus();
  void show_hint(SetSelectButton* card);
  void clear_hint(SetSelectButton* card);
  void input_kind_changed(bool controller);
  void confirm();
  void cancel();
  bool handle_controller_event(const InputEvent& event);

  ColorRect* _backdrop = nullptr;
  PanelContainer* _panel = nullptr;
  HBoxContainer* _card_row = nullptr;
  Label* _hint = nullptr;
  Button* _ranked_button = nullptr;
  Button* _casual_button = nullptr;
  Button* _cancel = nullptr;
  Button* _confirm = nullptr;
  MenuSelector* _ring_selector = nullptr;
  std::vector<SetSelectButton*> _cards;
  // Starts at the fallback, so selected_set_id() already names a set before anything has been
  // chosen.
  std::string _selected = FALLBACK_SET_ID;
  bool _ranked = false;
  bool _ranked_allowed = false;
  SetSelectButton* _hint_source = nullptr;
  double _open_left = 0;
  double _close_left = 0;
  Signal<> _close_finished;
  ScopedConnection _handler;
  ScopedConnection _input_kind;
  ScopedConnection _tutorial;
};

}  // namespace kelvari
