#pragma once
// TutorialManager: the one-time lessons of a screen. Each screen that can teach
// something (the shop, the battle, the title, the run summary, the trinket
// pick) holds one above everything else it draws. The manager never calls
// its screen: it hears what happens on the signal hub and the tooltip relay,
// and tells the screens what it does through the hub's tutorial signals and
// the shared `TutorialFlags`.
//
// A lesson is queued once per profile: its id is also a profile flag, set (and
// saved) the moment the lesson starts to show, so closing the game mid-lesson
// never brings it back. Lessons that follow each other without a break form
// one sequence with one start and one finish signal. A step either waits for
// the continue button, or lets the player work the screen until they do what
// it asks (buy the pointed creature, reroll, select, inspect); such a step is
// given up when what it points at disappears.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/dict.h"
#include "engine/core/signal.h"
#include "engine/core/task.h"
#include "engine/ui/control.h"
#include "game/presentation/tutorial/tutorial_lessons.h"

namespace kelvari {

class Button;
class MenuSelector;
class MonsterInstance;
class PanelContainer;
class RichTextLabel;
class TutorialOverlay;
using MonsterRef = std::shared_ptr<MonsterInstance>;

class TutorialManager : public Control {
  KELVARI_NODE(TutorialManager, Control)

 public:
  static constexpr const char* CONTINUE_LABEL = "ui.tutorial.continue.button";
  static constexpr const char* BOX_TEXTURE = "art/ui/themes/panel.png";
  static constexpr double BOX_WIDTH = 300.0;
  static constexpr double SCREEN_MARGIN = 4.0;
  // The gap the box keeps from a lit element it would otherwise hide.
  static constexpr double HOLE_CLEARANCE = 4.0;
  static constexpr double SHOW_LENGTH = 0.2;
  static constexpr double NEXT_LENGTH = 0.15;
  static constexpr double HIDE_LENGTH = 0.15;
  // How far the box rises into place as it shows.
  static constexpr double SHOW_RISE = 8.0;
  static constexpr const char* NO_PROFILE_WARNING = "No profile loaded \u2014 no tutorial flags to clear.";
  // The flag of the inspect popup's shiny preview, cleared with the lessons.
  static constexpr std::string_view SHINY_REVEAL_FLAG = "seen_shiny";

  // The layer the screens put their manager on: above the screen and its
  // popups, under the entry scene's cover and notices.
  static constexpr int LAYER = 50;

  TutorialManager();
  ~TutorialManager() override;

  // A manager on a layer of its own ("TutorialLayer"), added to `screen` as its last child.
  static TutorialManager* add_to_screen(Node& screen);

  // "first_shop_touch" in touch mode, else "first_shop".
  static std::string first_shop_id();
  // Lets every lesson play again (a developer's facility); only the
  // development build's command line reaches it.
  static void clear_profile_flags();
  // What the development build's switches ask: no lesson at all (play-throughs
  // of other screens), or the flags cleared once a profile is there, just
  // before the next lesson could be queued.
  static void set_lessons_off(bool off);
  static void clear_flags_before_next_lesson(bool on);

  // ---- What shows ----
  bool is_showing() const { return _showing; }
  bool sequence_active() const { return _sequence_active; }
  const std::vector<std::string>& queue() const { return _queue; }
  // The lesson on screen, "" when none.
  const std::string& showing_id() const { return _showing_id; }
  // The step on screen (from 0), -1 when none.
  int step_index() const { return _step_index; }
  const std::vector<TutorialStep>& steps() const { return _steps; }
  const std::string& pending_action() const { return _pending_action; }
  bool continue_live() const;
  const MonsterRef& inspect_subject() const { return _inspect_subject; }

  TutorialOverlay& overlay() { return *_overlay; }
  PanelContainer& box() { return *_box; }
  RichTextLabel& message() { return *_message; }
  Button& continue_button() { return *_continue; }
  MenuSelector& ring() { return *_ring; }

  // ---- Driving it (the heard signals do; tests may too) ----
  // Nothing without a loaded profile, for a lesson already learned or queued.
  void queue_tutorial(std::string_view id);
  void process_queue();
  // The player did `action` (with `argument`, a species id for a purchase).
  void report_action(std::string_view action, std::string_view argument = "");
  // Gives up the action step under way (a screen was entered).
  void abort_action();

 protected:
  void on_enter_tree() override;
  void on_exit_tree() override;
  void process(double delta) override;

 private:
  void connect_sources();
  bool choose_next(std::string* id) const;
  void advance_or_close();
  void start_sequence();
  void close_sequence();
  Task<> run_lesson(std::string id);
  Task<bool> run_action_step(const TutorialStep& step);
  Task<> play_box(double length, bool first);
  void show_step(const TutorialStep& step);
  std::vector<NodeRef<Node>> spotlight_targets(const TutorialStep& step) const;
  bool spotlight_gone(const TutorialStep& step) const;
  void set_pass_through(bool on);
  void seat_continue_focus();
  void press_continue();
  bool handle_input(const InputEvent& event);
  void place_box();
  LessonContext lesson_context() const;
  void queue_inspect_tutorial(const MonsterRef& preferred);
  void on_shop_entered();
  void on_battle_entered(Dict* context);
  void on_set_select_opened();
  void clear_shared_flags_if_mine();

  TutorialOverlay* _overlay = nullptr;
  PanelContainer* _box = nullptr;
  RichTextLabel* _message = nullptr;
  Button* _continue = nullptr;
  MenuSelector* _ring = nullptr;

  std::vector<std::string> _queue;
  std::vector<TutorialStep> _steps;
  std::string _showing_id;
  int _step_index = -1;
  bool _showing = false;
  bool _sequence_active = false;
  bool _shop_intro_active = false;
  bool _shop_sequence_active = false;
  std::string _pending_action;
  std::string _pending_argument;
  bool _action_satisfied = false;
  bool _action_aborted = false;
  bool _continue_available = true;
  bool _continue_requested = false;
  MonsterRef _inspect_subject;
  Vec2 _box_point = TutorialStep::DEFAULT_POSITION;
  double _box_rise = 0.0;

  Signal<> _continue_pressed;
  ConnectionSet _connections;
  ScopedConnection _input;
};

}  // namespace kelvari
