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
//
// The roads into play (title_flows.cpp): the sign-in panel, whose presses
// each take a generation so a superseded flow stays silent; continuing the
// saved run after the cloud settled, the profile was re-read and the resume
// was verified; a new run, through the set choice once ranked is open and
// the overwrite warning when a run is saved. One flow runs at a time: its
// buttons stay disabled until it ends or gives the menu back.
//
// Log-out waits for the pending writes (bounded) before the session goes, so
// a name or a settlement still on its way is sent with the session it
// belongs to; quitting goes through the host's own path, which does the same.

#include <cstdint>
#include <optional>
#include <string>

#include "engine/core/color.h"
#include "engine/ui/button.h"
#include "engine/ui/container.h"
#include "engine/ui/label.h"
#include "engine/ui/widgets.h"
#include "game/presentation/entry/connection_loss_layer.h"
#include "game/presentation/entry/entry_services.h"
#include "game/presentation/entry/game_state.h"

namespace kelvari {

class AnimationPlayer;
class BadgeCaseUnlockPopup;
class BlockingPopup;
class CollectionUI;
class ConfirmPopup;
class LanguagePickerPopup;
class LinkedButton;
class MatchHistoryUI;
class PatchNotesUI;
class SettingsMenu;
class SocialLinkButton;
class CreditsPopup;
class DexUI;
class RankChangePopup;
class SaveInfoPopup;
class SetSelectPopup;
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
  // A browser sign-in may be given up for another provider once it has waited this long.
  static constexpr int64_t LOGIN_RETAP_GRACE_MSEC = 1500;
  // Between the saved-run card and the overwrite question under it.
  static constexpr double OVERWRITE_POPUP_GAP = 8.0;
  static constexpr double FADE_OUT_SEC = 0.5;
  static constexpr double MUSIC_FADE_OUT_SEC = 3.0;
  static constexpr const char* GAME_START_SFX = "audio/sfx/game_start.json";
  static constexpr const char* HOVER_SFX = "audio/sfx/ui_hover.json";
  static constexpr double DEX_BACKDROP_FADE_IN_SEC = 0.2;
  static constexpr double OVERLAY_FADE_OUT_SEC = 0.1;
  // Where the store pages of the phone and tablet builds are listed.
  static constexpr const char* MOBILE_LINK_URL = "https://kelvari.example/mobile";

  enum class MenuButton { CONTINUE, NEW_RUN, DEX, SETTINGS, QUIT, COUNT };
  static constexpr size_t PROVIDER_COUNT = 3;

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
  Button& provider_button(SignInProvider p) { return *_providers[static_cast<size_t>(p)]; }
  Label& login_status() { return *_login_status; }
  bool login_running() const { return _login_running; }
  uint64_t login_generation() const { return _login_generation; }
  // The first provider button that shows and is enabled, or null.
  Button* first_provider_button();
  // The saved-run card, the overwrite question and the set choice.
  SaveInfoPopup& save_info() { return *_save_info; }
  ConfirmPopup& overwrite_popup() { return *_overwrite; }
  SetSelectPopup& set_select() { return *_set_select; }
  RankChangePopup& rank_change_popup() { return *_rank_change; }
  ConfirmPopup& log_out_popup() { return *_log_out; }
  CreditsPopup& credits() { return *_credits; }
  const RunRef& pending_save() const { return _pending_save_data; }
  const RunRef& pending_overwrite() const { return _pending_overwrite_save; }
  bool flow_running() const { return _flow_running; }
  // The seven buttons a flow or a popup takes out of play.
  void set_menu_buttons_disabled(bool disabled);
  // Off while an overlay takes the controller.
  void set_main_buttons_focusable(bool focusable);
  // Wires the focus graph, then focuses the first visible and enabled main button.
  void focus_first_main_button();
  void wire_focus_graph();
  // Controller events: the start button's rule, the cancel rule, the focus guard.
  bool handle_controller_event(const InputEvent& event);
  // The collection, over the screen while the dex button has opened it.
  DexUI& dex() { return *_dex; }
  // The overlays the menu opens, and the backdrop under the dex, the
  // leaderboard, the collection and the match history.
  SettingsMenu& settings_menu() { return *_settings; }
  PatchNotesUI& patch_notes() { return *_patch_notes; }
  LanguagePickerPopup& language_picker() { return *_language_picker; }
  CollectionUI& collection() { return *_collection; }
  MatchHistoryUI& match_history() { return *_match_history; }
  MasterLeaderboardUI& leaderboard() { return *_leaderboard; }
  ColorRect& overlay_backdrop() { return *_overlay_backdrop; }
  // The side bars' buttons.
  Button& patch_notes_button() { return *_patch_notes_button; }
  Button& mobile_link_button();
  Button& community_link_button();
  Button& language_button() { return *_language_button; }
  bool main_buttons_focusable() const { return _main_focusable; }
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
  // Sign-in.
  void show_sign_in_panel();
  void set_provider_buttons_disabled(bool disabled);
  Task<> press_provider(SignInProvider provider);
  Task<> watch_login_wait(uint64_t generation);
  // Continue and new run.
  Task<> press_continue();
  Task<> confirm_saved_run();
  void cancel_saved_run();
  void restore_title_menu();
  void press_new_run();
  Task<> begin_new_run(bool ranked, std::string set_id);
  Task<> show_overwrite_warning();
  Task<> confirm_overwrite();
  void cancel_overwrite();
  Task<> play_abandoned_rank_change(RunRef run);
  Task<> start_run();
  Task<> fade_out();
  void hide_menu(bool with_sidebars);
  // Log-out.
  void ask_log_out();
  Task<> log_out();
  void cancel_log_out();
  bool handle_cancel(const InputEvent& event);
  // The cancel rule: the first of the popups that shows is cancelled.
  bool cancel_top_popup();
  bool focus_guard_blocked() const;
  void guard_focus();
  void open_dex();
  void close_dex();
  // The menus.
  void open_settings();
  void settings_closed();
  void open_patch_notes();
  void open_language_picker();
  void language_picked(const std::string& code);
  void language_picker_closed();
  void open_leaderboard();
  void leaderboard_closed();
  void open_hamburger();
  void open_collection();
  void open_match_history();
  void refocus();
  void show_backdrop(double fade_in_sec);
  Task<> fade_out_overlay(Control* overlay, bool with_backdrop);
  void update_language_button();
  Task<> run_intro();
  Task<> run_startup_checks(uint64_t generation);
  Task<> reveal_after_checks(uint64_t generation);
  Task<bool> run_display_name_prompt(uint64_t generation);
  Task<> play_announcements(uint64_t generation);
  Task<> draw_rank_icon();
  void prepare_menu_for(const std::shared_ptr<RunData>& save);
  void block(std::string title, std::string message, bool server_text = false);
  void block(MessageKeys keys);
  void clear_block();
  void show_block_popup();
  void update_leaderboard_button();
  void start_waiting_for_input();
  bool handle_any_input(const InputEvent& event);
  void reveal_menu();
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
  Button* _providers[PROVIDER_COUNT] = {};
  Label* _login_status = nullptr;
  SaveInfoPopup* _save_info = nullptr;
  ConfirmPopup* _overwrite = nullptr;
  SetSelectPopup* _set_select = nullptr;
  RankChangePopup* _rank_change = nullptr;
  ConfirmPopup* _log_out = nullptr;
  CreditsPopup* _credits = nullptr;
  SettingsMenu* _settings = nullptr;
  PatchNotesUI* _patch_notes = nullptr;
  LanguagePickerPopup* _language_picker = nullptr;
  CollectionUI* _collection = nullptr;
  MatchHistoryUI* _match_history = nullptr;
  ColorRect* _overlay_backdrop = nullptr;
  VBoxContainer* _left_bar_buttons = nullptr;
  Button* _patch_notes_button = nullptr;
  LinkedButton* _mobile_link = nullptr;
  SocialLinkButton* _community_link = nullptr;
  Button* _language_button = nullptr;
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
  // Sign-in.
  bool _login_running = false;
  uint64_t _login_generation = 0;
  // Continue and new run.
  RunRef _pending_save_data;
  bool _pending_new_run_ranked = false;
  std::string _pending_new_run_set_id = "starter";
  RunRef _pending_overwrite_save;
  bool _sidebars_hidden = false;
  bool _flow_running = false;
  std::string _boot_set = "starter";
  ScopedConnection _input_handler;
  ScopedConnection _cancel_handler;
  ScopedConnection _link_ready;
  ScopedConnection _controller_handler;
  ScopedConnection _focus_sound;
  bool _main_focusable = true;
  ConnectionSet _listening;
};

}  // namespace kelvari
