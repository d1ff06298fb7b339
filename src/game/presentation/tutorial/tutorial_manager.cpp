/*
 * Plays the one-time lessons over a screen. Signals from the game put lesson ids in a queue,
 * process_queue starts one lesson at a time, and the run_lesson coroutine takes its steps through
 * the overlay and the text box. A message step waits for the continue button, an action step for a
 * matching report_action or for the step to be given up. Lessons that follow one another directly
 * form one sequence, announced once when it starts and once when it ends. The state other screens
 * read lies in the static TutorialFlags, so a manager records itself as their owner before it may
 * clear them on leaving.
 */
#include "game/presentation/tutorial/tutorial_manager.h"

#include <algorithm>

#include "engine/core/log.h"
#include "engine/scene/canvas_item.h"
#include "engine/scene/scene_tree.h"
#include "engine/scene/tween.h"
#include "engine/scene/value.h"
#include "engine/ui/button.h"
#include "engine/ui/container.h"
#include "engine/ui/gui.h"
#include "engine/ui/label.h"
#include "game/database/game_database.h"
#include "game/model/monster_instance.h"
#include "game/presentation/board/tooltip_relay.h"
#include "game/presentation/input/input_manager.h"
#include "game/presentation/input/menu_selector.h"
#include "game/presentation/input/ui_nav.h"
#include "game/presentation/settings/settings_manager.h"
#include "game/presentation/tutorial/tutorial_flags.h"
#include "game/presentation/tutorial/tutorial_overlay.h"
#include "game/presentation/widgets/common/auto_shrink.h"
#include "game/presentation/widgets/common/widget_scenes.h"
#include "game/run/curated_run.h"
#include "game/run/run_manager.h"
#include "game/services/signal_bus.h"
#include "game/services/user_services.h"

namespace kelvari {

namespace {

constexpr const char* COMPONENT = "TutorialManager";

// The manager whose lesson the shared flags describe. A screen change enters
// the next screen's manager before the last one leaves, so a leaving manager
// clears the flags only when they are still its own.
const TutorialManager* g_flags_owner = nullptr;
// These two switches belong to the process, not to a manager, so they last across screen changes.
bool g_lessons_off = false;
// Used up by the first queue_tutorial call that finds lessons on and a profile loaded.
bool g_clear_pending = false;

bool profile_loaded() {
  const UserServices* users = registered_users();
  return users && users->profile().has_value();
}

bool has_flag(std::string_view id) {
  const UserServices* users = registered_users();
  return users && users->has_tutorial_flag(std::string(id));
}

// Null both without a run manager and when the manager holds no run, so callers need one check.
RunRef live_run() {
  const RunManager* runs = RunManager::find();
  return runs ? runs->data() : nullptr;
}

bool touch_mode() {
  const SettingsManager* settings = SettingsManager::find();
  return settings && settings->is_touch_mode();
}

bool using_controller() {
  const InputManager* input = InputManager::find();
  return input && input->is_using_controller();
}

// Nodes that are not controls have no filter to set, but the walk still goes on to their children.
void set_mouse_filter_below(Node& node, MouseFilter filter) {
  if (auto* c = node_cast<Control>(&node)) c->set_mouse_filter(filter);
  for (Node* child : node.children()) set_mouse_filter_below(*child, filter);
}

}  // namespace

const NodeClass& TutorialManager::static_class() {
  static const NodeClass cls = NodeClass::define<TutorialManager>("TutorialManager", [](NodeClass&) {});
  return cls;
}

TutorialManager::TutorialManager() {
  set_name("TutorialManager");
  set_anchors_and_offsets_preset(LayoutPreset::FULL_RECT);
  // The manager itself never takes the pointer: its overlay and box do.
  set_mouse_filter(MouseFilter::IGNORE);
  set_theme(shared_theme(TutorialOverlay::THEME));
  _overlay = make_child<TutorialOverlay>();
  _box = make_child<PanelContainer>();
  _box->set_name("Box");
  _box->add_theme_stylebox_override("panel", nine_patch_box(BOX_TEXTURE, 8));
  _box->set_custom_minimum_size({BOX_WIDTH, 0});
  _box->set_mouse_filter(MouseFilter::STOP);
  auto* margin = _box->make_child<MarginContainer>();
  margin->set_name("Margin");
  for (const char* side : {"margin_left", "margin_top", "margin_right", "margin_bottom"})
    margin->add_theme_constant_override(side, 8);
  auto* column = margin->make_child<VBoxContainer>();
  column->set_name("Column");
  column->add_theme_constant_override("separation", 6);
  _message = column->make_child<RichTextLabel>();
  _message->set_name("Message");
  // Step texts arrive already translated, so the label must not look them up as keys again.
  _message->set_auto_translate(false);
  _message->set_fit_content(true);
  _message->set_autowrap(true);
  _continue = column->make_child<Button>(CONTINUE_LABEL);
  _continue->set_name("ContinueButton");
  _continue->set_theme(shared_theme("button/button"));
  _continue->set_h_size_flags(SIZE_SHRINK_CENTER);
  _continue->set_custom_minimum_size({96, 24});
  _continue->set_focus_mode(FocusMode::ALL);
  // Each neighbour is the button itself, so moving the focus in any direction keeps it here and
  // off the screen beneath.
  for (Side s : {SIDE_LEFT, SIDE_TOP, SIDE_RIGHT, SIDE_BOTTOM}) _continue->set_focus_neighbor(s, ".");
  _continue->set_focus_next(".");
  _continue->set_focus_previous(".");
  _continue->pressed.connect([this] { press_continue(); });
  _ring = make_child<MenuSelector>("ContinueRing");
  _ring->hide_selector();
  _box->set_visible(false);
}

TutorialManager::~TutorialManager() {
  // A pointer left behind could equal the address of a manager created later, which would then
  // pass for the owner without having shown a lesson.
  if (g_flags_owner == this) g_flags_owner = nullptr;
}

// ---- Static operations ----

TutorialManager* TutorialManager::add_to_screen(Node& screen) {
  // The separate canvas layer sets the drawing order by LAYER, whatever the manager's place among
  // the screen's own children.
  auto* layer = screen.make_child<CanvasLayer>();
  layer->set_name("TutorialLayer");
  layer->set_layer(LAYER);
  return layer->make_child<TutorialManager>();
}

// Read at the moment of the call. The two ids carry separate profile flags, so a player who has
// seen one can still get the other after changing the mode.
std::string TutorialManager::first_shop_id() {
  return std::string(touch_mode() ? lessons::FIRST_SHOP_TOUCH : lessons::FIRST_SHOP);
}

void TutorialManager::clear_profile_flags() {
  UserServices* users = registered_users();
  if (!users || !users->profile()) {
    log_warning(COMPONENT, NO_PROFILE_WARNING);
    return;
  }
  std::vector<std::string> flags(lessons::ALL_IDS.begin(), lessons::ALL_IDS.end());
  // The shiny reveal flag is not a lesson id, so it has to be added to the table by hand.
  flags.emplace_back(SHINY_REVEAL_FLAG);
  users->clear_tutorial_flags(flags);
}

void TutorialManager::set_lessons_off(bool off) { g_lessons_off = off; }
void TutorialManager::clear_flags_before_next_lesson(bool on) { g_clear_pending = on; }

// ---- Life in the tree ----

void TutorialManager::on_enter_tree() {
  Control::on_enter_tree();
  // Dropping the owner along with the reset makes a manager that leaves later return early from
  // clear_shared_flags_if_mine, so it cannot wipe flags this one has set in the meantime.
  TutorialFlags::reset();
  g_flags_owner = nullptr;
  if (TooltipManager* tips = TooltipManager::find()) tips->unpin_tooltip();
  connect_sources();
  if (Gui* g = gui())
    _input = g->add_input_handler(
        this, [this](const InputEvent& e) { return handle_input(e); }, InputStage::INPUT);
  set_process(true);
}

void TutorialManager::on_exit_tree() {
  // Connections go first: whatever the finished signal below sets off can no longer reach this
  // manager through them.
  _connections.clear();
  _input = {};
  if (TooltipManager* tips = TooltipManager::find()) tips->unpin_tooltip();
  clear_shared_flags_if_mine();
  Control::on_exit_tree();
}

void TutorialManager::clear_shared_flags_if_mine() {
  if (g_flags_owner != this) return;
  g_flags_owner = nullptr;
  // Read before the reset, which clears it. The signal goes out after the reset, so its listeners
  // already find the flags cleared.
  const bool was_active = TutorialFlags::sequence_active;
  TutorialFlags::reset();
  // Whoever waits for the sequence's end (a held battle, a reward) goes on.
  if (was_active)
    if (SignalBus* bus = SignalBus::find()) bus->tutorial_sequence_finished.emit();
}

void TutorialManager::connect_sources() {
  // Starting from an empty set keeps a second entry into the tree from hearing each signal twice.
  _connections.clear();
  SignalBus* bus = SignalBus::find();
  if (bus) {
    // The intro holds back the whole queue, while a shop sequence still lets the exempt lessons
    // through; see choose_next.
    _connections += bus->shop_intro_started.connect([this] {
      _shop_intro_active = true;
      _shop_sequence_active = false;
    });
    _connections += bus->shop_entered.connect([this] { on_shop_entered(); });
    _connections += bus->shop_sequence_started.connect([this] { _shop_sequence_active = true; });
    _connections += bus->shop_sequence_finished.connect([this] {
      _shop_sequence_active = false;
      // Deferred, so the queue moves after this emission and not in the middle of it.
      call_deferred([this] { process_queue(); });
    });
    _connections += bus->shop_rerolled.connect([this] {
      report_action(TutorialFlags::ACTION_REROLL);
      // A player who rerolls unprompted needs no reminder.
      if (UserServices* users = registered_users())
        if (users->profile()) users->set_tutorial_flag(std::string(lessons::REROLL_REMINDER));
    });
    _connections += bus->shiny_spawned.connect([this] { queue_tutorial(lessons::FIRST_SHINY); });
    _connections += bus->item_bought.connect([this] { queue_tutorial(lessons::FIRST_ITEM); });
    // A monster without data reports an empty argument, which ends a step that takes any purchase
    // but not one that names a species. The deferred call holds its own reference to the monster.
    _connections += bus->monster_bought.connect([this](const MonsterRef& monster) {
      report_action(TutorialFlags::ACTION_BUY_MONSTER, monster && monster->data ? monster->data->id : std::string());
      call_deferred([this, monster] { queue_inspect_tutorial(monster); });
    });
    _connections += bus->inspect_popup_opened.connect([this] { report_action(TutorialFlags::ACTION_INSPECT); });
    _connections += bus->battle_entered.connect([this](Dict* context) { on_battle_entered(context); });
    _connections += bus->copy_available.connect([this] {
      const RunRef run = live_run();
      if (CuratedRun::merge_pair_served(run.get()))
        call_deferred([this] { queue_tutorial(lessons::FIRST_MERGE_AVAILABLE); });
    });
    _connections += bus->trinket_reward_opened.connect([this] { queue_tutorial(lessons::FIRST_TRINKET_REWARD); });
    _connections += bus->set_select_opened.connect([this] { on_set_select_opened(); });
  }
  // Counts only while a step waits for a selection, and only for the monster the lesson points at.
  // Pinning keeps its tooltip up for the step that follows; the end of the lesson unpins it.
  if (TooltipManager* tips = TooltipManager::find())
    _connections += tips->requested_show.connect([this](const CardData& data, const std::string&, bool) {
      if (_pending_action != TutorialFlags::ACTION_SELECT_MONSTER || !_inspect_subject) return;
      if (!data.same_as(CardData(_inspect_subject))) return;
      if (TooltipManager* relay = TooltipManager::find()) relay->pin_tooltip(data);
      report_action(TutorialFlags::ACTION_SELECT_MONSTER);
    });
  // A player who picks up the pad during a message gets the focus on the button without pressing
  // anything first.
  if (InputManager* input = InputManager::find())
    _connections += input->changed.connect([this](bool) {
      if (_showing) seat_continue_focus();
    });
}

// ---- Heard signals ----

void TutorialManager::on_shop_entered() {
  _shop_intro_active = false;
  // An action step still waiting from before is given up, since its target belonged to the earlier
  // state of the screen.
  abort_action();
  queue_tutorial(first_shop_id());
  call_deferred([this] { queue_inspect_tutorial(nullptr); });
  // Needed besides queue_tutorial, which returns early for a lesson already seen: lessons that
  // gathered during the intro would otherwise stay in the queue.
  process_queue();
  const RunRef run = live_run();
  // Without a run the round counts as 0, which matches neither lesson below. In round 2 the reroll
  // reminder joins the queue, in round 3 the rank lesson.
  const int round = run ? run->current_round : 0;
  if (round == 3) queue_tutorial(lessons::SHOP_RANK_UP);
  if (round == 2) queue_tutorial(lessons::REROLL_REMINDER);
}

void TutorialManager::on_battle_entered(Dict* context) {
  _shop_intro_active = false;
  _shop_sequence_active = false;
  abort_action();
  if (has_flag(lessons::FIRST_BATTLE)) return;
  queue_tutorial(lessons::FIRST_BATTLE);
  // The battle waits only for a lesson that will really end: without a
  // profile nothing is queued, and nothing would ever finish.
  const bool queued = std::find(_queue.begin(), _queue.end(), lessons::FIRST_BATTLE) != _queue.end();
  // The call above may already have moved the lesson from the queue onto the screen, so both
  // places are checked. The answer is written straight into the caller's dictionary, not deferred,
  // so it is there when the emission returns.
  if (context && (queued || _showing_id == lessons::FIRST_BATTLE)) (*context)["needs_wait"] = true;
}

void TutorialManager::on_set_select_opened() {
  if (!profile_loaded()) return;
  _shop_intro_active = false;
  _shop_sequence_active = false;
  // Lessons still waiting are dropped, not lost: a flag is set only when a lesson starts, so they
  // can be queued again later.
  _queue.clear();
  const GameDatabase* db = GameDatabase::find();
  if (!db) return;
  const int unlocked = db->count_unlocked_picker_sets(registered_users());
  const int sets = static_cast<int>(db->get_picker_sets().size());
  // With five sets, two or more unlocked give the unlocked text and one gives the locked text.
  // With a single set that is unlocked, neither condition holds and no lesson is queued.
  if (unlocked > 1)
    queue_tutorial(lessons::SET_SELECT_UNLOCKED);
  else if (unlocked < sets)
    queue_tutorial(lessons::SET_SELECT_LOCKED);
}

void TutorialManager::queue_inspect_tutorial(const MonsterRef& preferred) {
  const RunRef run = live_run();
  if (!run) return;
  if (CuratedRun::is_active(run.get()) && run->current_round < lessons::INSPECT_MIN_ROUND) return;
  MonsterRef subject;
  // The preferred monster counts only while it stands in the team; otherwise the first filled slot
  // is taken, skipping empty ones.
  if (preferred && std::find(run->team.begin(), run->team.end(), preferred) != run->team.end()) subject = preferred;
  if (!subject)
    for (const MonsterRef& m : run->team)
      if (m) {
        subject = m;
        break;
      }
  if (!subject) return;
  // Sent before the queue checks the profile flag, so the request goes out even when the lesson
  // has been seen. The subject is set before queueing too, because that call may start the lesson
  // at once.
  if (SignalBus* bus = SignalBus::find()) bus->inspect_spotlight_requested.emit(subject);
  _inspect_subject = subject;
  queue_tutorial(touch_mode() ? lessons::FIRST_INSPECT_TOUCH : lessons::FIRST_INSPECT_PC);
}

// ---- The queue ----

void TutorialManager::queue_tutorial(std::string_view id) {
  if (g_lessons_off || !profile_loaded()) return;
  // Must come before the flag check: the old flag would otherwise turn away the very lesson that
  // the clearing is meant to let through.
  if (g_clear_pending) {
    g_clear_pending = false;
    clear_profile_flags();
  }
  if (has_flag(id)) return;
  // An id stands in the queue at most once, however often its signal fires.
  if (std::find(_queue.begin(), _queue.end(), id) != _queue.end()) return;
  _queue.emplace_back(id);
  process_queue();
}

// Takes the oldest lesson that may show now, which need not be the front one: during a shop
// sequence, a queue of first_item and first_trinket_reward gives the second and leaves the first
// waiting. A null id only asks whether there is one.
bool TutorialManager::choose_next(std::string* id) const {
  if (_queue.empty() || _shop_intro_active) return false;
  for (const std::string& q : _queue)
    if (!_shop_sequence_active || lessons::contains(lessons::MODAL_EXEMPT_IDS, q)) {
      if (id) *id = q;
      return true;
    }
  return false;
}

void TutorialManager::process_queue() {
  std::string id;
  if (_showing || !choose_next(&id)) return;
  if (!_sequence_active) start_sequence();
  _showing = true;
  _queue.erase(std::find(_queue.begin(), _queue.end(), id));
  // Marked as seen when it starts, not when it ends, so a lesson cut short by a screen change does
  // not come back.
  if (UserServices* users = registered_users()) users->set_tutorial_flag(id);
  run_lesson(id).detach();
}

void TutorialManager::start_sequence() {
  _sequence_active = true;
  TutorialFlags::sequence_active = true;
  g_flags_owner = this;
  if (SignalBus* bus = SignalBus::find()) bus->tutorial_sequence_started.emit();
}

// The owner stays set, but with sequence_active down a later exit from the tree does not announce
// the end a second time.
void TutorialManager::close_sequence() {
  _sequence_active = false;
  TutorialFlags::sequence_active = false;
  if (SignalBus* bus = SignalBus::find()) bus->tutorial_sequence_finished.emit();
}

// The sequence stays open across lessons that follow directly. Lessons held back by the intro or a
// shop sequence do not keep it open; they start a new one later.
void TutorialManager::advance_or_close() {
  if (choose_next(nullptr))
    process_queue();
  else
    close_sequence();
}

// ---- Showing a lesson ----

LessonContext TutorialManager::lesson_context() const {
  LessonContext c;
  c.touch_mode = touch_mode();
  if (const SettingsManager* settings = SettingsManager::find()) c.drag_to_buy = settings->uses_drag_to_buy();
  c.using_controller = using_controller();
  const RunRef run = live_run();
  if (run && CuratedRun::is_active(run.get())) {
    const std::string target = CuratedRun::target_species_for(run->trainer_id);
    const GameDatabase* db = GameDatabase::find();
    const SpeciesRef species = db && !target.empty() ? db->get_species_by_id(target) : nullptr;
    // Id and name are filled together or not at all, so a non-empty id means there is a name to
    // show.
    if (species) {
      c.target_species_id = target;
      c.target_species_name = species->name();
    }
  }
  const std::optional<ProfileSummary> profile = registered_profile();
  // Needs both conditions: round 1 with one game already played leaves the buy step an ordinary
  // message.
  c.buy_forced = run && run->current_round == 1 && profile && profile->games_played == 0;
  return c;
}

Task<> TutorialManager::run_lesson(std::string id) {
  // Ties the coroutine to this manager, since it was detached and nobody else ends it. The id is a
  // parameter by value because the caller's string is gone after the first wait.
  co_await owned_by(lifetime());
  _showing_id = id;
  _steps = lessons::steps_for(id, lesson_context());
  if (_steps.empty()) {
    log_warning(COMPONENT, "no steps for the lesson " + id);
    // Must fall before advance_or_close, as process_queue does nothing while a lesson counts as
    // showing.
    _showing = false;
    _showing_id.clear();
    advance_or_close();
    co_return;
  }
  TutorialFlags::inspect_locked = lessons::contains(lessons::INSPECT_LOCKED_IDS, id);
  // Claimed again for each lesson, because another manager entering the tree sets the owner to
  // null.
  g_flags_owner = this;
  // Made clear before being shown, so neither appears at full strength before play_box fades it
  // in.
  _overlay->set_modulate({1, 1, 1, 0});
  _overlay->show();
  _box->set_modulate({1, 1, 1, 0});
  _box->show();
  for (size_t i = 0; i < _steps.size(); ++i) {
    // A copy in the coroutine's frame: run_action_step holds a reference to it across its waits.
    const TutorialStep step = _steps[i];
    _step_index = static_cast<int>(i);
    show_step(step);
    co_await play_box(i == 0 ? SHOW_LENGTH : NEXT_LENGTH, i == 0);
    if (step.is_action()) {
      // A step given up ends the whole lesson: if the touch lesson's selection is abandoned, its
      // inspect step never shows.
      if (!co_await run_action_step(step)) break;
    } else {
      seat_continue_focus();
      // A press while the box was still coming in counts once it is in.
      if (!_continue_requested) co_await _continue_pressed.next();
      _continue_requested = false;
    }
  }
  _continue->release_focus();
  _ring->hide_selector();
  _continue_available = false;
  auto hide = create_tween();
  hide->set_parallel(true);
  hide->tween_property(_box, "modulate", Value(Color{1, 1, 1, 0}), HIDE_LENGTH);
  hide->tween_property(_overlay, "modulate", Value(Color{1, 1, 1, 0}), HIDE_LENGTH);
  co_await hide->wait();
  _overlay->hide();
  _overlay->clear_targets();
  _box->hide();
  TutorialFlags::inspect_locked = false;
  if (TooltipManager* tips = TooltipManager::find()) tips->unpin_tooltip();
  // Other lessons leave the subject alone, since an inspect lesson may be waiting behind them with
  // its subject already chosen.
  if (lessons::contains(lessons::INSPECT_IDS, id)) _inspect_subject = nullptr;
  // All lesson state is put back first, because the call below may start the next lesson
  // immediately.
  _showing = false;
  _showing_id.clear();
  _step_index = -1;
  _steps.clear();
  advance_or_close();
}

void TutorialManager::show_step(const TutorialStep& step) {
  // A press left from the previous step must not skip this one.
  _continue_requested = false;
  _box_point = step.position;
  _message->set_text(step.text);
  _overlay->set_targets(spotlight_targets(step));
  const bool message_step = !step.is_action();
  _continue_available = message_step;
  _continue->set_disabled(!message_step);
  // In an action step the button turns clear instead of hidden, so it keeps its room in the column
  // and the box does not lose that height.
  _continue->set_modulate({1, 1, 1, message_step ? 1.0 : 0.0});
  if (!message_step) {
    _continue->release_focus();
    _ring->hide_selector();
  }
  place_box();
}

Task<> TutorialManager::play_box(double length, bool first) {
  auto tween = create_tween();
  tween->set_parallel(true);
  // Animates an offset, not the position itself: place_box rewrites the position every frame and
  // would undo a direct tween.
  tween->tween_method([this](const Value& v) { _box_rise = from_value<double>(v); }, Value(SHOW_RISE), Value(0.0),
                      length);
  if (first) {
    tween->tween_property(_box, "modulate", Value(Color{1, 1, 1, 1}), length);
    tween->tween_property(_overlay, "modulate", Value(Color{1, 1, 1, 1}), length);
  } else {
    // From the second step on the box and overlay are already up, so only the text fades in.
    _message->set_modulate({1, 1, 1, 0});
    tween->tween_property(_message, "modulate", Value(Color{1, 1, 1, 1}), length);
  }
  co_await tween->wait();
  _box_rise = 0.0;
}

Task<bool> TutorialManager::run_action_step(const TutorialStep& step) {
  _pending_action = step.action;
  _pending_argument = step.action_argument;
  _action_satisfied = false;
  _action_aborted = false;
  TutorialFlags::pending_objective = step.action;
  set_pass_through(true);
  SignalBus* bus = SignalBus::find();
  if (bus) bus->tutorial_interaction_started.emit();
  // Checked once a frame, the report first: a purchase that also removes the
  // pointed-at offer counts as done, not as given up.
  while (!_action_satisfied && !_action_aborted) {
    co_await wait_frames(*tree(), 1);
    if (!_action_satisfied && !_action_aborted && spotlight_gone(step)) _action_aborted = true;
  }
  // Only the report decides: if an abort and a report land in the same frame, the step counts as
  // done. Read before the pending action is cleared, after which further reports and aborts have
  // no effect.
  const bool done = _action_satisfied;
  _pending_action.clear();
  _pending_argument.clear();
  TutorialFlags::pending_objective.clear();
  set_pass_through(false);
  // The bus is looked up again, since frames have passed since the pointer was taken.
  if ((bus = SignalBus::find())) bus->tutorial_interaction_finished.emit();
  co_return done;
}

void TutorialManager::report_action(std::string_view action, std::string_view argument) {
  // With nothing pending every report is dropped, so signals can report freely outside lessons. An
  // empty pending argument matches any; a set one must match exactly, so an empty report does not
  // satisfy it.
  if (_pending_action.empty() || _pending_action != action) return;
  if (!_pending_argument.empty() && _pending_argument != argument) return;
  _action_satisfied = true;
}

void TutorialManager::abort_action() {
  if (!_pending_action.empty()) _action_aborted = true;
}

std::vector<NodeRef<Node>> TutorialManager::spotlight_targets(const TutorialStep& step) const {
  std::vector<NodeRef<Node>> out;
  SceneTree* t = tree();
  if (!t) return out;
  // A node that belongs to two of the step's groups is listed once and gets a single hole.
  std::vector<Node*> seen;
  for (const std::string& group : step.spotlight)
    for (Node* n : t->nodes_in_group(group))
      if (std::find(seen.begin(), seen.end(), n) == seen.end()) {
        seen.push_back(n);
        out.emplace_back(n);
      }
  return out;
}

// One visible member in any group keeps the step alive. A step without a spotlight has nothing to
// lose and is never given up this way.
bool TutorialManager::spotlight_gone(const TutorialStep& step) const {
  SceneTree* t = tree();
  if (step.spotlight.empty() || !t) return false;
  for (const std::string& group : step.spotlight)
    if (!t->visible_nodes_in_group(group).empty()) return false;
  return true;
}

// While an action step runs, clicks must reach the screen beneath, so both the overlay and the
// whole box let the pointer through.
void TutorialManager::set_pass_through(bool on) {
  _overlay->set_blocks_pointer(!on);
  set_mouse_filter_below(*_box, on ? MouseFilter::IGNORE : MouseFilter::STOP);
  if (!on) {
    // Only the panel and the button take the pointer; the text lets it reach them.
    for (Node* n : _box->children()) set_mouse_filter_below(*n, MouseFilter::IGNORE);
    // Has to come last: the walk above has just set the button to IGNORE along with the rest.
    _continue->set_mouse_filter(MouseFilter::STOP);
  }
}

// ---- Continue ----

bool TutorialManager::continue_live() const {
  return _showing && _continue_available && _continue->is_visible_in_tree();
}

void TutorialManager::seat_continue_focus() {
  if (continue_live() && using_controller()) _continue->grab_focus();
}

void TutorialManager::press_continue() {
  if (!continue_live()) return;
  // The signal wakes a lesson that is already waiting; the flag keeps a press made before the wait
  // began, which the signal alone would lose.
  _continue_requested = true;
  _continue_pressed.emit();
}

bool TutorialManager::handle_input(const InputEvent& event) {
  // False passes the event on, so during an action step the pad works the screen as usual.
  if (!_showing || !_pending_action.empty() || !UiNav::is_controller_event(event)) return false;
  // A message holds the screen: the pad moves nothing beneath it.
  if (event.type == InputEventType::PAD_BUTTON && !event.pressed) return true;
  const ActionMap& actions = gui()->actions();
  if (actions.is_action_pressed(event, InputManager::CONFIRM_ACTION)) {
    // If the button has lost the focus, the first confirm only brings it back and the next one
    // continues.
    if (_continue->has_focus())
      press_continue();
    else
      seat_continue_focus();
  }
  return true;
}

// ---- Each frame ----

void TutorialManager::place_box() {
  const Vec2 canvas = tree() ? tree()->viewport_size() : Vec2{640, 360};
  const Vec2 size = _box->size();
  // The max keeps the upper limit from falling below the lower one, which std::clamp does not
  // allow. A box 400 high on a canvas of 360 gives a negative limit, so it becomes SCREEN_MARGIN
  // and the box's top stays in view.
  const double top_limit = SCREEN_MARGIN, bottom_limit = std::max(SCREEN_MARGIN, canvas.y - size.y - SCREEN_MARGIN);
  const double x = std::clamp(_box_point.x - size.x * 0.5, SCREEN_MARGIN,
                              std::max(SCREEN_MARGIN, canvas.x - size.x - SCREEN_MARGIN));
  // Centred on its point, unless that hides what the step points at: then
  // just above or below a lit element, where it hides the least of them
  // (each counted by the share of it hidden), nearest the point first.
  const double centred = std::clamp(_box_point.y - size.y * 0.5, top_limit, bottom_limit);
  const std::vector<Rect2> lit = _overlay->hole_rects(HOLE_CLEARANCE);
  // The sum of covered shares for a box with its top at y: half of one hole and all of another
  // make 1.5, whatever their sizes. Holes without area are skipped, which also avoids dividing by
  // zero.
  auto hidden_at = [&](double y) {
    double share = 0;
    for (const Rect2& h : lit) {
      const double w = std::min(x + size.x, h.end().x) - std::max(x, h.position.x);
      const double t = std::min(y + size.y, h.end().y) - std::max(y, h.position.y);
      if (w > 0 && t > 0 && h.size.x > 0 && h.size.y > 0) share += (w * t) / (h.size.x * h.size.y);
    }
    return share;
  };
  double y = centred;
  double least = hidden_at(centred);
  if (least > 0) {
    // Example: for a box 60 high around the point at y 168, the centred top is 138. A hole from
    // 150 to 200 overlaps it and offers 90 and 200; if both are within the limits, 90 is tried
    // first, being 48 away against 62.
    std::vector<double> options;
    for (const Rect2& h : lit)
      for (double option : {h.position.y - size.y, h.end().y})
        if (option >= top_limit && option <= bottom_limit) options.push_back(option);
    std::sort(options.begin(), options.end(),
              [&](double a, double b) { return std::abs(a - centred) < std::abs(b - centred); });
    // Only a clear gain moves the box, so among equal shares the nearest option wins and rounding
    // noise changes nothing. If no option hides less, the box stays centred.
    for (double option : options)
      if (const double share = hidden_at(option); share < least - 1e-9) {
        least = share;
        y = option;
      }
  }
  // The rise is added after the choice, so the animation cannot make the box jump between places.
  _box->set_position({x, y + _box_rise});
}

void TutorialManager::process(double) {
  if (!_showing) {
    _ring->hide_selector();
    return;
  }
  // Repeated every frame because the box's height follows its text and the lit elements can move.
  place_box();
  if (continue_live() && using_controller() && _continue->has_focus())
    _ring->follow(_continue);
  else
    _ring->hide_selector();
}

}  // namespace kelvari
