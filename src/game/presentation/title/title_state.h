#pragma once
// The title screen's start-up: the intro under its own opaque cover with the
// title music, the start-up checks run alongside it (backend probe, profile
// load, offline fallback, the blocks of maintenance, a too old client or no
// way to play), the menu prepared from the saved run and the profile, the
// display-name prompt, the season recap and badge-case announcements, and the
// press-any-key reveal of the menu. A block shows the screen's own blocking
// popup with a retry (none when an update is required) and the quit button.
//
// Each start of the checks takes a generation: a retry starts them afresh,
// and an earlier start still suspended drops whatever it finds later.
//
// The layout's pictures, the animations ("transition_in", "menu_show",
// "menu_hide", "press_any_key") and the music are the screen's scene file
// ("scenes/title/title_state.json"); built in code the screen has no clips
// and every step of them ends at once.

#include <cstdint>
#include <optional>
#include <string>

#include "engine/core/color.h"
#include "engine/ui/button.h"
#include "engine/ui/container.h"
#include "engine/ui/label.h"
#include "engine/ui/widgets.h"
#include "game/presentation/entry/connection_loss_layer.h"
#include "game/presentation/entry/game_state.h"

namespace kelvari {

class AnimationPlayer;
class BadgeCaseUnlockPopup;
class BlockingPopup;
class DexUI;
class HamburgerMenu;
class MasterLeaderboardUI;
class MenuSelector;
class NameEntryPrompt;
class RankedIcon;
class SeasonRecapPopup;
class RunData;

class TitleState : public GameState {
  KELVARI_NODE(TitleState, GameState)

 public:
  static constexpr std::string_view SCENE_PATH = "scenes/title/title_state.json";
  static constexpr double STARTUP_CHECKS_WATCHDOG_SEC = 30.0;
  static constexpr Color SCREEN_COVER_OPAQUE{0.054902, 0.054902, 0.054902, 1.0};
  // The server's maintenance message is shown as sent, cut to this many characters.
  static constexpr size_t SERVER_MESSAGE_MAX_CHARS = 500;
  static constexpr double LEADERBOARD_BUTTON_HEIGHT = 28.0;
  static constexpr double LEADERBOARD_BUTTON_HEIGHT_TOUCH = 40.0;
  static constexpr double RANK_AREA_HEIGHT = 104.0;
  static constexpr const char* PLAYED_RANKED_FLAG = "played_ranked_run";
  static constexpr const char* INTRO = "transition_in";
  static constexpr const char* MENU_SHOW = "menu_show";
  static constexpr const char* MENU_HIDE = "menu_hide";
  static constexpr const char* PRESS_ANY_KEY_PULSE = "press_any_key";

  enum class MenuButton { CONTINUE, NEW_RUN, DEX, SETTINGS, QUIT, COUNT };

  TitleState();
  ~TitleState() override;

  // The screen of the scene file, or the one made in code when it cannot be read.
  static std::unique_ptr<TitleState> load();

  void enter(const Dict& data) override;
  std::optional<bool> is_blocking_popup_visible() const override;
  std::optional<bool> startup_checks_done() const override { return _startup_checks_done; }

  // ---- The start-up ----
  bool needs_login() const { return _needs_login; }
  bool startup_checks_started() const { return _startup_checks_started; }
  // The block: the title (a key, or a translated text for server texts) and
  // the body; an empty title means none.
  const std::string& block_reason_title() const { return _block_reason_title; }
  const std::string& block_reason_message() const { return _block_reason_message; }
  bool block_message_is_server_text() const { return _block_message_is_server_text; }
  bool block_is_update_required() const { return _block_is_update_required; }
  bool block_is_session_recovery() const { return _block_is_session_recovery; }
  bool curated_run_locked() const { return _curated_run_locked; }
  bool waiting_for_any_input() const { return _waiting_for_any_input; }
  bool menu_shown() const { return _menu_shown; }
  bool intro_done() const { return _intro_done; }
  uint64_t checks_generation() const { return _checks_generation; }
  // Starts the checks (a second start before a retry is ignored).
  void start_startup_checks();
  // The blocking popup's dismiss button: clears the block and runs the checks again.
  void retry();

  // ---- What it shows ----
  ColorRect& screen_cover() { return *_cover; }
  Control& menu() { return *_menu; }
  Button& menu_button(MenuButton b) { return *_buttons[static_cast<size_t>(b)]; }
  // The continue button when it shows, else the new-run button.
  Button* first_main_button();
  Label& press_any_key_label() { return *_press_any_key; }
  BlockingPopup& blocking_popup() { return *_popup; }
  NameEntryPrompt& name_prompt() { return *_name_prompt; }
  SeasonRecapPopup& season_recap_popup() { return *_season_recap; }
  BadgeCaseUnlockPopup& badge_case_popup() { return *_badge_popup; }
  RankedIcon& rank_icon() { return *_rank_icon; }
  Button& leaderboard_button() { return *_leaderboard_button; }
  Button& hamburger_button() { return *_hamburger_button; }
  Control& notification_dot() { return *_notification_dot; }
  HamburgerMenu& hamburger_menu() { return *_hamburger; }
  Control& sign_in_panel() { return *_sign_in_panel; }
  Button& sign_in_test_button() { return *_sign_in_button; }
  // The collection, over the screen while the dex button has opened it.
  DexUI& dex() { return *_dex; }
  // A stand-in panel for the menus not built yet (settings, the side menu's rows).
  Control& placeholder_panel() { return *_placeholder_panel; }
  Label& placeholder_label() { return *_placeholder_label; }
  // The controller's focus ring over the screen's own controls.
  MenuSelector& focus_ring() { return *_ring; }

  // ---- App links ----
  // True while one of the title's overlays shows: a link then waits.
  bool any_overlay_shown() const;
  // Opens the link the router holds when nothing covers the menu (the dex on
  // its trainer); drops it when the dex button is hidden or disabled.
  void open_pending_deep_link();

  // The music of the layout (a content path).
  std::string music;

 protected:
  void on_enter_tree() override;
  void on_exit_tree() override;
  void process(double delta) override;

 private:
  bool handle_cancel(const InputEvent& event);
  void close_placeholder();
  void open_dex();
  void close_dex();
  Task<> run_intro();
  Task<> run_startup_checks(uint64_t generation);
  Task<> reveal_after_checks(uint64_t generation);
  Task<bool> run_display_name_prompt(uint64_t generation);
  Task<> play_announcements(uint64_t generation);
  Task<> draw_rank_icon();
  Task<> test_sign_in();
  void prepare_menu_for(const std::shared_ptr<RunData>& save);
  void block(std::string title, std::string message, bool server_text = false);
  void block(MessageKeys keys);
  void clear_block();
  void show_block_popup();
  void update_leaderboard_button();
  void start_waiting_for_input();
  bool handle_any_input(const InputEvent& event);
  void reveal_menu();
  void open_placeholder(const std::string& key);
  void focus_first_main_button_for_controller();
  void build();
  AnimationPlayer* player() const;

  // Layout.
  ColorRect* _cover = nullptr;
  ImageRect* _backdrop = nullptr;
  ImageRect* _logo = nullptr;
  ImageRect* _bar_left = nullptr;
  ImageRect* _bar_right = nullptr;
  VBoxContainer* _menu = nullptr;
  Button* _buttons[static_cast<size_t>(MenuButton::COUNT)] = {};
  Label* _press_any_key = nullptr;
  Control* _rank_area = nullptr;
  RankedIcon* _rank_icon = nullptr;
  Button* _leaderboard_button = nullptr;
  Button* _hamburger_button = nullptr;
  Control* _notification_dot = nullptr;
  HamburgerMenu* _hamburger = nullptr;
  MasterLeaderboardUI* _leaderboard = nullptr;
  DexUI* _dex = nullptr;
  Control* _sign_in_panel = nullptr;
  Button* _sign_in_button = nullptr;
  Control* _placeholder_panel = nullptr;
  Label* _placeholder_label = nullptr;
  MenuSelector* _ring = nullptr;
  BlockingPopup* _popup = nullptr;
  NameEntryPrompt* _name_prompt = nullptr;
  SeasonRecapPopup* _season_recap = nullptr;
  BadgeCaseUnlockPopup* _badge_popup = nullptr;

  // State.
  bool _needs_login = false;
  bool _startup_checks_started = false;
  bool _startup_checks_done = false;
  std::string _block_reason_title;
  std::string _block_reason_message;
  bool _block_message_is_server_text = false;
  bool _block_is_update_required = false;
  bool _block_is_session_recovery = false;
  bool _curated_run_locked = false;
  bool _waiting_for_any_input = false;
  bool _menu_shown = false;
  bool _intro_done = false;
  bool _rank_icon_shown = false;
  uint64_t _checks_generation = 0;
  std::shared_ptr<RunData> _saved_run;
  std::string _boot_set = "starter";
  ScopedConnection _input_handler;
  ScopedConnection _cancel_handler;
  ScopedConnection _link_ready;
  ConnectionSet _listening;
};

}  // namespace kelvari
