#pragma once
// RunSummaryState: the screen a finished run ends on. It tells the end as a
// small ceremony: the outcome, the badges counted one by one (or the endless
// counter), the final team and trinkets, the day and the lives, the ranked
// result, new badge cases, then the buttons: a screenshot, endless mode after
// a won run, a new run and the way home; and the ranked unlock after the first
// won casual run.
//
// The screen reads the finished run it is entered with and never changes it,
// except when the player takes it on in endless mode, which makes it the live
// run again through the round driver.
//
// Timed steps wait on the tree's clock, so a test on a fixed clock replays
// them exactly; every step is logged in `timeline()` with its time.

#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/signal.h"
#include "engine/core/task.h"
#include "engine/ui/button.h"
#include "engine/ui/container.h"
#include "engine/ui/label.h"
#include "engine/ui/scroll.h"
#include "engine/ui/widgets.h"
#include "game/presentation/entry/game_state.h"
#include "game/run/run_data.h"

namespace kelvari {

class AnimationPlayer;
class BadgeCaseUnlockPopup;
class BoardPicture;
class GameTooltip;
class MenuSelector;
class MonsterInspectPopup;
class Particles2D;
class QuitPrompt;
class RankChangePopup;
class RankedUnlockPopup;
class RunSummaryBadgeSlot;
class RunSummaryEndlessBadges;
class RunSummaryMonsterSlot;
class SetSelectPopup;
class SoundEffect;
class TrinketIcon;

class RunSummaryState : public GameState {
  KELVARI_NODE(RunSummaryState, GameState)

 public:
  static constexpr std::string_view SCENE_PATH = "scenes/run_summary/run_summary_state.json";
  static constexpr double BUTTON_POP_STAGGER = 0.1;
  static constexpr double BUTTON_POP_DURATION = 0.2;
  static constexpr double OUTCOME_DELAY = 0.4;
  static constexpr double BADGE_STEP = 0.2;
  static constexpr double FINAL_BADGE_PAUSE = 0.6;
  static constexpr double AFTER_BADGES = 0.6;
  static constexpr double MUSIC_FADE = 0.5;
  // The settlement wait shows its line once it has taken this long.
  static constexpr double SETTLEMENT_NOTICE_AFTER = 1.0;
  static constexpr double SHOT_NOTICE_SECONDS = 3.0;
  static constexpr int BADGE_SLOTS = 10;
  static constexpr int TEAM_COLUMNS = 3;
  static constexpr int TRINKET_COLUMNS = 4;
  static constexpr uint64_t CONFETTI_SEED = 0x6b656c76;
  // Shown for a trainer the content does not know.
  static constexpr std::string_view FALLBACK_TRAINER_ID = "youngster_m";

  // Texts.
  static constexpr const char* WIN_TEXT = "ui.run_end_win_text";
  static constexpr const char* LOSE_TEXT = "ui.run_end_lose_text";
  static constexpr const char* DAY_TEXT = "ui.day_count.label";
  static constexpr const char* SCREENSHOT_KEY = "ui.run_summary.screenshot";
  static constexpr const char* ENDLESS_KEY = "ui.run_summary.endless";
  static constexpr const char* NEW_RUN_KEY = "ui.run_summary.new_run";
  static constexpr const char* CONTINUE_KEY = "ui.run_summary.continue";
  static constexpr const char* ENDLESS_CONFIRM_KEY = "ui.run_summary.endless_confirm";
  static constexpr const char* SETTLEMENT_WAIT_KEY = "ui.run_summary.settlement_wait";
  static constexpr const char* SHOT_SAVED_KEY = "ui.run_summary.screenshot_saved";
  static constexpr const char* SHOT_FAILED_KEY = "ui.run_summary.screenshot_failed";

  // Animations of the screen's own player.
  static constexpr const char* INTRO = "intro";
  static constexpr const char* INTRO_END = "intro_end";
  static constexpr const char* IMPACT = "impact";
  static constexpr const char* TRANSITION_OUT = "transition_out";

  enum class MainButton { SCREENSHOT, ENDLESS, NEW_RUN, CONTINUE, COUNT };

  RunSummaryState();
  ~RunSummaryState() override;

  static std::unique_ptr<RunSummaryState> load();

  void enter(const Dict& data) override;
  void exit() override;

  // ---- Sounds and music (content paths; the layout may change them) ----
  std::vector<std::string> badge_sfx_scale;
  std::string final_badge_sfx;
  std::string crowd_applause_sfx;
  std::string show_button_sfx;
  std::string won_run_stinger;
  std::string lost_run_stinger;

  // The local time screenshots are named by; tests fix it.
  std::function<std::tm()> local_time;
  // Where screenshots go when no platform client takes them; tests point it elsewhere.
  std::function<std::string()> screenshot_dir;

  // ---- What it shows ----
  const RunRef& run() const { return _run; }
  RichTextLabel& outcome_label() const { return *_outcome; }
  ImageRect& trainer_picture() const { return *_trainer; }
  const std::string& shown_trainer_id() const { return _shown_trainer; }
  Control& badges_panel() const { return *_badges_panel; }
  const std::vector<RunSummaryBadgeSlot*>& badge_slots() const { return _badge_slots; }
  RunSummaryEndlessBadges& endless_badges() const { return *_endless; }
  // In the order the run's team places fill them: place 0 first (drawn last in the grid).
  const std::vector<RunSummaryMonsterSlot*>& team_slots() const { return _team_slots; }
  // In layout order, as the grid draws them.
  const std::vector<RunSummaryMonsterSlot*>& layout_slots() const { return _layout_slots; }
  const std::vector<TrinketIcon*>& trinket_icons() const { return _trinket_icons; }
  Label& day_label() const { return *_day; }
  Label& lives_label() const { return *_lives; }
  ImageRect& lives_icon() const { return *_lives_icon; }
  Button& button(MainButton b) const { return *_buttons[static_cast<size_t>(b)]; }
  Label& notice_label() const { return *_notice; }
  QuitPrompt& endless_confirmation() const { return *_endless_prompt; }
  SetSelectPopup& set_select() const { return *_set_select; }
  RankChangePopup& rank_popup() const { return *_rank_popup; }
  RankedUnlockPopup& ranked_unlock_popup() const { return *_ranked_unlock; }
  BadgeCaseUnlockPopup& badge_case_popup() const { return *_badge_popup; }
  MonsterInspectPopup& inspect_popup() const { return *_inspect; }
  GameTooltip& tooltip() const { return *_tooltip; }
  MenuSelector& focus_ring() const { return *_ring; }
  const std::vector<Particles2D*>& confetti() const { return _confetti; }
  // Throws the confetti again from its seeds; how many flakes are in the air.
  void throw_confetti();
  int confetti_alive();
  AnimationPlayer& animation_player() const { return *_player; }

  // ---- Where it stands ----
  bool buttons_ready() const { return _buttons_ready; }
  bool leaving() const { return _leaving; }
  bool intro_done() const { return _intro_done; }
  bool board_interactive() const { return _board_interactive; }
  bool navigation_active() const { return _navigation_active; }
  // Whether the board may be read now: buttons ready, not leaving, no modal
  // and no tutorial sequence.
  bool board_should_be_interactive() const;
  bool any_modal_open() const;
  // The buttons that pop, in order, for this run and the settings.
  std::vector<MainButton> buttons_to_pop() const;
  // The transition asked for last ("" before any).
  const std::string& requested_screen() const { return _requested; }

  // A step of the ceremony and when it came (seconds of the tree's clock since enter).
  struct Beat {
    double at = 0.0;
    std::string what;
  };
  const std::vector<Beat>& timeline() const { return _timeline; }

  // ---- What the buttons do (the buttons call these) ----
  void press_continue();
  void press_new_run();
  void press_endless();
  void take_screenshot();
  // Opens the inspect popup on `monster`; false when refused.
  bool request_inspect(const MonsterRef& monster);
  // The last screenshot written by the screen itself ("" when none was).
  const std::string& last_screenshot() const { return _last_shot; }
  int screenshots_taken() const { return _shots; }
  bool screenshot_running() const { return _shooting; }

 protected:
  void on_enter_tree() override;
  void on_exit_tree() override;
  void process(double delta) override;

 private:
  void build();
  void build_animations();
  void build_popups();
  void wire_slot(RunSummaryMonsterSlot& slot);
  void fill(const RunRef& run);
  void fill_trinkets(const RunData& run);
  void show_trainer(const std::string& trainer_id);
  void beat(std::string what);
  double clock_now();
  Task<> run_intro(int wins);
  Task<> count_badges(int wins);
  Task<> show_rank_change();
  Task<> show_badge_case_unlocks();
  Task<> show_ranked_unlock();
  Task<> pop_buttons();
  Task<> leave_to(std::string screen, Dict data);
  Task<> start_new_run(bool is_ranked, std::string set_id);
  Task<> continue_endless();
  Task<> run_screenshot();
  void begin_leaving();
  void play_sound(const std::string& path);
  void play_music(const std::string& path);
  void set_board_interactive(bool on);
  void update_navigation();
  void set_up_navigation();
  void drop_navigation();
  void follow_focus();
  Control* default_button() const;
  bool is_own_control(const Control* c) const;
  bool handle_input(const InputEvent& event);
  void on_input_kind(bool controller);
  void on_inspect_closed();
  void show_notice(const std::string& text);
  void set_buttons_pointer(bool accept);
  AnimationPlayer* player() const { return _player; }

  // Layout.
  ColorRect* _backdrop = nullptr;
  Control* _content = nullptr;
  RichTextLabel* _outcome = nullptr;
  ImageRect* _trainer = nullptr;
  PanelContainer* _badges_panel = nullptr;
  std::vector<RunSummaryBadgeSlot*> _badge_slots;
  RunSummaryEndlessBadges* _endless = nullptr;
  GridContainer* _team_grid = nullptr;
  std::vector<RunSummaryMonsterSlot*> _layout_slots;
  std::vector<RunSummaryMonsterSlot*> _team_slots;
  ScrollContainer* _trinket_scroll = nullptr;
  GridContainer* _trinket_grid = nullptr;
  std::vector<TrinketIcon*> _trinket_icons;
  Label* _day = nullptr;
  Label* _lives = nullptr;
  ImageRect* _lives_icon = nullptr;
  HBoxContainer* _button_row = nullptr;
  Button* _buttons[static_cast<size_t>(MainButton::COUNT)] = {};
  Label* _notice = nullptr;
  std::vector<Particles2D*> _confetti;
  QuitPrompt* _endless_prompt = nullptr;
  Control* _endless_shade = nullptr;
  SetSelectPopup* _set_select = nullptr;
  RankChangePopup* _rank_popup = nullptr;
  RankedUnlockPopup* _ranked_unlock = nullptr;
  BadgeCaseUnlockPopup* _badge_popup = nullptr;
  MonsterInspectPopup* _inspect = nullptr;
  GameTooltip* _tooltip = nullptr;
  MenuSelector* _ring = nullptr;
  ColorRect* _fade = nullptr;
  AnimationPlayer* _player = nullptr;

  // State.
  RunRef _run;
  std::string _shown_trainer;
  bool _buttons_ready = false;
  bool _leaving = false;
  bool _intro_done = false;
  bool _board_interactive = false;
  bool _navigation_active = false;
  bool _shooting = false;
  NodeRef<Control> _refocus;
  std::vector<Beat> _timeline;
  double _entered_at = 0.0;
  std::string _requested;
  std::string _last_shot;
  int _shots = 0;
  double _notice_left = 0.0;
  struct Pop {
    Button* button = nullptr;
    double elapsed = 0.0;
  };
  std::vector<Pop> _pops;
  ScopedConnection _input_handler;
  ScopedConnection _input_kind;
  ScopedConnection _focus_changed;
};

}  // namespace kelvari
