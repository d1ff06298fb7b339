#pragma once
// The first choice of a run: a row of trainer cards, whose passive shapes the
// whole run. The offer is the round driver's (stored in the run, so leaving
// and continuing shows the same trainers); the screen shows it card by card,
// equips the chosen trainer through the driver and leaves for the shop. A
// small bar opens the dex, the settings and the quit prompt; while one of
// them shows the cards take no input.

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/task.h"
#include "engine/ui/button.h"
#include "engine/ui/container.h"
#include "engine/ui/widgets.h"
#include "game/presentation/entry/game_state.h"
#include "game/records/trainer_record.h"

namespace kelvari {

class BlockingPopup;
class DexUI;
class DialogueBox;
class MenuSelector;
class QuitPrompt;
class RoundDriver;
class SettingsMenu;
class SoundEffect;
class TrainerSelectable;

class TrainerSelectState : public GameState {
  KELVARI_NODE(TrainerSelectState, GameState)

 public:
  static constexpr double OFFER_DELAY = 0.5;
  static constexpr double CARD_INTERVAL = 0.15;
  static constexpr double LEAVE_DELAY = 0.1;
  static constexpr double TRANSITION_OUT_SECONDS = 0.3;
  static constexpr int CARDS = 3;
  static constexpr const char* SELECT_KEY = "dialogue.select_trainer";
  static constexpr const char* NO_TRAINERS_TITLE_KEY = "ui.trainer_select.no_trainers.title";
  static constexpr const char* NO_TRAINERS_BODY_KEY = "ui.trainer_select.no_trainers.body";
  static constexpr const char* HOVER_SFX = "audio/sfx/ui_hover.json";
  static constexpr const char* BACKDROP = "art/ui/trainer/select_backdrop.png";

  enum class BarButton { DEX, SETTINGS, QUIT };

  TrainerSelectState();
  ~TrainerSelectState() override;

  void enter(const Dict& data) override;
  void exit() override;

  // ---- What shows (tests and the play-through kit read them) ----
  const std::vector<TrainerSelectable*>& cards() const { return _cards; }
  TrainerSelectable& card(int i) const { return *_cards[static_cast<size_t>(i)]; }
  const std::vector<TrainerRef>& trainer_selection() const { return _trainer_selection; }
  bool cards_ready() const { return _cards_ready; }
  bool cards_live() const { return _cards_live; }
  bool choice_made() const { return _chosen >= 0; }
  DialogueBox& dialogue() const { return *_dialogue; }
  Control& bar() const { return *_bar; }
  TextureButton& bar_button(BarButton b) const { return *_bar_buttons[static_cast<size_t>(b)]; }
  DexUI& dex() const { return *_dex; }
  SettingsMenu& settings_menu() const { return *_settings; }
  QuitPrompt& quit_prompt() const { return *_quit; }
  MenuSelector& ring() const { return *_ring; }
  BlockingPopup& blocking_popup() const { return *_blocking; }
  ColorRect& transition_cover() const { return *_cover; }
  // One of the three overlays shows.
  bool overlay_shown() const;
  // The cards' controller navigation is on.
  bool navigation_on() const { return _navigation_on; }

  // ---- What the player does (the bar's buttons call these too) ----
  void toggle_dex();
  void toggle_settings();
  void toggle_quit();

  void process(double delta) override;

 protected:
  void on_enter_tree() override;
  void on_exit_tree() override;

 private:
  void build();
  Task<> show_offer();
  Task<> choose(int index);
  Task<> quit_to_title();
  Task<> play_transition_out();
  void tear_down_bar();
  void hide_overlays();
  void open_overlay();
  void set_cards_inert();
  void set_cards_live();
  void restore_focus(Control* button);
  Task<> start_navigation();
  void wire_bar();
  std::vector<TextureButton*> visible_bar() const;
  void on_focus_changed(Control* focused);
  // Puts the ring on a focused bar button or quit prompt button; false (ring
  // hidden) for anything else.
  bool place_ring(Control* focused);
  void on_input_changed(bool controller);
  bool handle_cancel(const InputEvent& event);
  bool owns(const Control* c) const;

  std::unique_ptr<RoundDriver> _driver;
  std::vector<TrainerSelectable*> _cards;
  std::vector<TrainerRef> _trainer_selection;
  HBoxContainer* _row = nullptr;
  DialogueBox* _dialogue = nullptr;
  HBoxContainer* _bar = nullptr;
  std::array<TextureButton*, 3> _bar_buttons{};
  DexUI* _dex = nullptr;
  SettingsMenu* _settings = nullptr;
  QuitPrompt* _quit = nullptr;
  MenuSelector* _ring = nullptr;
  BlockingPopup* _blocking = nullptr;
  ColorRect* _cover = nullptr;
  std::shared_ptr<SoundEffect> _hover_sfx;
  bool _cards_ready = false;
  bool _cards_live = false;
  bool _navigation_on = false;
  bool _navigation_pending = false;
  bool _leaving = false;
  int _chosen = -1;
  ConnectionSet _connections;
  ScopedConnection _cancel_handler;
};

}  // namespace kelvari
