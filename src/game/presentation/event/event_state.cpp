/*
 * Runs the screen of a run's pending event, from the opening to the choice and on to the next
 * screen. enter() checks the run and starts play_opening(), which shows the picture, the text and
 * then the cards one by one before enabling them. A press goes through choose(), either straight
 * to resolve() or first through picking a target creature in the team overlay. resolve() commits
 * the choice to the RoundDriver and route_on() reads the run to find the next screen. The flags
 * _cards_enabled, _resolving and _leaving, with _pending_option, decide which input counts at each
 * moment, because the waits in the coroutines let input arrive in between.
 */
#include "game/presentation/event/event_state.h"

#include <algorithm>

#include "engine/core/log.h"
#include "engine/core/scheduler.h"
#include "engine/core/translation.h"
#include "engine/scene/tween.h"
#include "engine/ui/gui.h"
#include "game/model/event_option.h"
#include "game/presentation/audio/audio_manager.h"
#include "game/presentation/board/tooltip_relay.h"
#include "game/presentation/event/event_choice_selectable.h"
#include "game/presentation/input/focus_neighbours.h"
#include "game/presentation/input/input_manager.h"
#include "game/presentation/input/menu_selector.h"
#include "game/presentation/widgets/common/confirm_popup.h"
#include "game/presentation/widgets/common/input_modes.h"
#include "game/presentation/widgets/common/widget_scenes.h"
#include "game/presentation/widgets/inspect/description_box.h"
#include "game/presentation/widgets/inspect/game_tooltip.h"
#include "game/presentation/widgets/team_overlay/overlay_focus.h"
#include "game/presentation/widgets/team_overlay/team_overlay.h"
#include "game/rounds/round_driver.h"
#include "game/run/run_manager.h"

namespace kelvari {

namespace {
constexpr std::string_view COMPONENT = "EventState";
}  // namespace

const NodeClass& EventState::static_class() {
  static const NodeClass cls = NodeClass::define<EventState>("EventState", [](NodeClass&) {});
  return cls;
}

EventState::EventState() {
  set_name("EventState");
  set_theme(shared_theme(POPUP_THEME));
  build();
}

EventState::~EventState() = default;

void EventState::build() {
  _picture = make_child<ImageRect>("ScenePicture");
  _picture->set_expand(true);
  _picture->set_stretch_mode(ImageRect::Stretch::SCALE);
  _picture->set_rect({{0, 0}, {640, 360}});
  _picture->set_mouse_filter(MouseFilter::IGNORE);
  _picture->set_visible(false);
  // The cards and the text read on a darker foot of the picture.
  auto* foot = make_child<ColorRect>("CardShade");
  foot->set_color(Color{0.02, 0.02, 0.05, 0.55});
  // Starts 12 above the cards and ends at the lower edge: ROW_TOP - 12 plus the height 360 -
  // ROW_TOP + 12 is 360.
  foot->set_rect({{0, ROW_TOP - 12}, {640, 360 - ROW_TOP + 12}});
  foot->set_mouse_filter(MouseFilter::IGNORE);

  _dialogue = make_child<DialogueBox>();
  _dialogue->set_position({170, 14});
  _dialogue->set_visible(false);

  _row = make_child<HBoxContainer>();
  _row->set_name("ChoiceContainer");
  _row->set_alignment(BoxAlignment::CENTER);
  _row->add_theme_constant_override("separation", static_cast<int>(CARD_GAP));
  _row->set_rect({{0, ROW_TOP}, {640, EventChoiceSelectable::HEIGHT}});
  _row->set_mouse_filter(MouseFilter::IGNORE);

  _confirm = make_child<Button>(CONFIRM_KEY);
  _confirm->set_name("ConfirmButton");
  // Centred below the cards: 120 wide from x 260 to 380 on a screen of 640.
  _confirm->set_rect({{320 - 60, ROW_TOP + EventChoiceSelectable::HEIGHT + 6}, {120, 26}});
  _confirm->set_visible(false);
  NodeRef<EventState> self(this);
  _confirm->pressed.connect([self] {
    if (self) self->on_confirm_pressed();
  });

  _overlay = make_child<TeamOverlay>();
  _marker = make_child<MenuSelector>("FocusMarker");
  _marker->set_z_index(90);
  _marker->hide_selector();
  _tooltip = make_child<GameTooltip>("GameTooltip");

  // The show and hide transitions: a black cover fading out and in.
  _cover = make_child<ColorRect>("Transition");
  _cover->set_color(Color{0, 0, 0, 1});
  _cover->set_anchors_and_offsets_preset(LayoutPreset::FULL_RECT);
  _cover->set_mouse_filter(MouseFilter::IGNORE);
}

void EventState::on_enter_tree() {
  GameState::on_enter_tree();
  NodeRef<EventState> self(this);
  // The overlay's signals are gathered in _connections on entering the tree and dropped together
  // in on_exit_tree(), so entering again does not connect them twice.
  _connections += _overlay->confirm_pressed.connect([self] {
    if (self) self->on_target_confirmed();
  });
  _connections += _overlay->cancel_pressed.connect([self] {
    if (self) self->on_target_cancelled();
  });
  _connections += _overlay->monster_selected.connect([self](MonsterRef m) {
    if (self) self->on_target_picked(m);
  });
  _connections += _overlay->inspect_closed.connect([self] {
    if (self) self->on_inspect_closed();
  });
  OverlayScreenCalls calls;
  calls.team_toggled = [self](bool shown) { self->on_team_toggled(shown); };
  calls.quit_requested = [self] { self->quit_to_title().detach(); };
  calls.focus_changed = [self](Control* focused) { self->on_focus_changed(focused); };
  calls.input_changed = [self](bool controller) { self->on_input_changed(controller); };
  calls.input = [self](const InputEvent& e) { return self->handle_input(e); };
  listen_under_overlay(*this, *_overlay, std::move(calls), _connections, _input);
  if (AudioManager* audio = AudioManager::find()) _hover_sfx = audio->sound_effect(HOVER_SFX);
  set_process(true);
}

void EventState::on_exit_tree() {
  _connections.clear();
  _input = {};
  GameState::on_exit_tree();
}

// Sends the player elsewhere when there is no event to choose from: to the shop without a run or a
// pending event, to the reward screen while a reward is unclaimed. _leaving is set before each
// such request, so later input is ignored.
void EventState::enter(const Dict&) {
  RunManager* manager = RunManager::find();
  const RunRef run = manager ? manager->data() : nullptr;
  if (!run || run->pending_event_id.empty()) {
    _leaving = true;
    request_transition("shop");
    return;
  }
  if (run->pending_reward.is_object() && !run->pending_reward.empty()) {
    // The reward is claimed first; its screen comes back to this event.
    _leaving = true;
    request_transition("trinket_select");
    return;
  }
  // Made after the checks above, as it needs a manager that holds a run.
  _driver = std::make_unique<RoundDriver>(*manager);
  _overlay->update_hud_display();
  // A tap on a creature's card inspects it, the team shown or not.
  enable_overlay_tap_to_inspect(*this, *_tooltip, *_overlay, false, _connections);
  _confirm->set_visible(false);
  _event = _driver->event();
  if (!_event) {
    // Its content is gone: every continue would land here again with nothing to choose.
    log_warning(COMPONENT, "the pending event '" + run->pending_event_id + "' is not in the content; it is dropped");
    // Option 0 stands in for a choice here, so that the driver can drop the event. route_on() then
    // reads what the run still has pending.
    _driver->choose_event(0);
    _leaving = true;
    route_on();
    return;
  }
  play_opening().detach();
}

void EventState::exit() { _leaving = true; }

// ---- The opening ----

Task<> EventState::play_opening() {
  co_await owned_by(lifetime());
  if (AudioManager* audio = AudioManager::find(); audio && !_event->ambience_audio.empty())
    if (auto stream = audio->library().stream(_event->ambience_audio)) audio->fade_in_music(stream, AMBIENCE_FADE_IN);
  _picture->set_texture(_event->scene_texture);
  _picture->set_visible(true);
  // The text waits for the cover to be gone, so none of its reveal is lost behind the black.
  co_await play_transition(true);
  _dialogue->set_visible(true);
  _dialogue->display_text(_event->description());
  // Waits for the signal only while the text is still being revealed. If it is already complete,
  // there may be no further signal to wake this coroutine.
  if (_dialogue->revealing()) co_await _dialogue->text_reveal_finished.next();
  co_await wait_seconds(AFTER_TEXT);
  for (EventChoiceSelectable* c : _cards) {
    // Taken out of the row at once, since queue_free() frees later and the old cards would
    // otherwise still take up room beside the new ones.
    _row->remove_child(c);
    c->queue_free();
  }
  _cards.clear();
  _options.clear();
  NodeRef<EventState> self(this);
  for (size_t i = 0; i < _event->options.size(); ++i) {
    const EventOptionData& data = _event->options[i];
    std::shared_ptr<EventOption> option = EventOption::make(data.option_script, data.settings);
    // _options and _cards grow in step, so one index names the option, its card and the number
    // passed to the driver. Keep the two in the same order.
    _options.push_back(option);
    auto* card = _row->make_child<EventChoiceSelectable>();
    card->set_name("Choice" + std::to_string(i + 1));
    const int index = static_cast<int>(i);
    _connections += card->pressed.connect([self, index] {
      if (self) self->on_card_pressed(index);
    });
    _connections += card->inspect_requested.connect([self](MonsterRef m) {
      if (self) self->on_inspect_requested(m);
    });
    card->refresh(option);
    // A card on show can't be pressed until the last one has appeared, so the player doesn't
    // choose before seeing them all.
    card->disable();
    _cards.push_back(card);
    card->play_show_animation();
    co_await wait_seconds(CARD_INTERVAL);
  }
  co_await wait_seconds(ENABLE_DELAY);
  // Quitting or leaving the screen may have happened during the waits above; the cards then stay
  // disabled.
  if (_resolving || _leaving) co_return;
  for (EventChoiceSelectable* c : _cards) c->enable();
  _cards_enabled = true;
  _overlay->reveal_show_team_button();
  if (controller_in_use()) enable_choice_navigation();
}

// Fades the cover from black to clear when show is true, and from clear to black otherwise. After
// a fade to black the cover stays visible, so the screen remains hidden until the next one takes
// over.
Task<> EventState::play_transition(bool show) {
  co_await owned_by(lifetime());
  _cover->set_visible(true);
  _cover->set_modulate(Color{1, 1, 1, show ? 1.0 : 0.0});
  auto tween = create_tween();
  tween->tween_property(_cover, "modulate", Color{1, 1, 1, show ? 0.0 : 1.0}, TRANSITION_SECONDS);
  co_await tween->wait();
  if (show) _cover->set_visible(false);
}

// ---- Choosing ----

void EventState::on_card_pressed(int index) {
  if (!_cards_enabled || _resolving || _leaving || index < 0 || static_cast<size_t>(index) >= _cards.size()) return;
  // While a target is being picked, the option is settled and the cards no longer answer;
  // on_target_cancelled() opens them again.
  if (_pending_option >= 0) return;
  if (touch_mode() && !controller_in_use()) {
    // A tap selects; the confirm button takes the selection.
    _touch_selected = index;
    // The selection moves with each tap. With three cards and a tap on the second, the calls get
    // false, true, false. Tapping a selected card again does not choose it.
    for (size_t i = 0; i < _cards.size(); ++i) _cards[i]->set_touch_selected(static_cast<int>(i) == index);
    _confirm->set_visible(true);
    _confirm->set_disabled(false);
    return;
  }
  choose(index);
}

void EventState::on_confirm_pressed() {
  if (_touch_selected < 0 || _resolving || _leaving) return;
  _confirm->set_visible(false);
  choose(_touch_selected);
}

// Callers must pass a valid index, as it is not checked here: on_card_pressed() tests the range,
// and the confirm button passes an index that was tested there.
void EventState::choose(int index) {
  const std::shared_ptr<EventOption>& option = _options[static_cast<size_t>(index)];
  if (option && option->requires_target()) {
    start_target_selection(index);
    return;
  }
  resolve(index, nullptr).detach();
}

void EventState::start_target_selection(int index) {
  // A value of 0 or more doubles as the mark that target picking is on; -1 means it is off. The
  // target callbacks below return at once when it is negative.
  _pending_option = index;
  _target = nullptr;
  _overlay->start_target_selection();
  if (controller_in_use()) {
    disable_choice_navigation();
    // The pad moves from the cards to the team, so the cards give up their focus first.
    _overlay->enable_team_navigation(true);
  }
}

void EventState::on_target_picked(const MonsterRef& monster) {
  if (_pending_option < 0) return;
  _target = monster;
  const std::shared_ptr<EventOption>& option = _options[static_cast<size_t>(_pending_option)];
  // The confirm button follows the latest pick, so picking an unsuitable creature after a suitable
  // one turns it off again.
  _overlay->set_can_confirm(monster && option && option->is_valid_target(*monster));
}

void EventState::on_target_confirmed() {
  if (_pending_option < 0 || !_target) return;
  const std::shared_ptr<EventOption>& option = _options[static_cast<size_t>(_pending_option)];
  // Tested again here, so the choice doesn't rest on the state of the overlay's button alone.
  if (!option || !option->is_valid_target(*_target)) return;
  // resolve() takes the index and the creature by value, so resetting _pending_option below
  // doesn't change what is resolved.
  resolve(_pending_option, _target).detach();
  _overlay->end_target_selection();
  _overlay->disable_team_navigation();
  _pending_option = -1;
}

// Brings the screen back to the free choice of a card. The touch selection is cleared too, so a
// touch player has to tap a card again before the confirm button returns.
void EventState::on_target_cancelled() {
  if (_pending_option < 0) return;
  _overlay->end_target_selection();
  _overlay->reveal_show_team_button();
  _pending_option = -1;
  _target = nullptr;
  _touch_selected = -1;
  for (EventChoiceSelectable* c : _cards) c->set_touch_selected(false);
  _confirm->set_visible(false);
  if (controller_in_use()) {
    _overlay->disable_team_navigation();
    enable_choice_navigation();
  }
}

// Finds where the creature stands now, looking through the team before the bench. The second
// creature on the bench gives "bench" and 1. zone and index are written only when it is found, so
// on false the caller keeps its own values.
bool EventState::place_of(const MonsterRef& monster, std::string* zone, int* index) const {
  const RunRef run = _driver ? _driver->run() : nullptr;
  if (!run || !monster) return false;
  for (const char* z : {"team", "bench"}) {
    // Compared as a string_view, so the characters are compared and not the pointers.
    const MonsterList& list = std::string_view(z) == "team" ? run->team : run->bench;
    for (size_t i = 0; i < list.size(); ++i)
      if (list[i] == monster) {
        *zone = z;
        *index = static_cast<int>(i);
        return true;
      }
  }
  return false;
}

// Plays out the choice and commits it. The target is a parameter by value, so the coroutine holds
// its own reference across the waits.
Task<> EventState::resolve(int index, MonsterRef target) {
  co_await owned_by(lifetime());
  if (_resolving) co_return;
  // Set before the first timed wait, so a second press or a quit during the animations does
  // nothing. Nothing in this class's code here sets it back, as the screen is left afterwards.
  _resolving = true;
  if (controller_in_use()) disable_choice_navigation();
  _cards_enabled = false;
  for (size_t i = 0; i < _cards.size(); ++i) {
    _cards[i]->disable();
    if (static_cast<int>(i) == index)
      _cards[i]->play_chosen_animation();
    else
      _cards[i]->play_hide_animation();
  }
  _dialogue->hide_text();
  _overlay->hide_show_team_button();
  _confirm->set_visible(false);
  co_await wait_seconds(RESOLVE_DELAY);
  // The commit and the change of screen come after the fade, behind the black cover.
  co_await play_transition(false);
  std::string zone;
  int place = -1;
  // The place is looked up after the waits, right before it is used, so it matches the board at
  // the time of the commit. Without a target, or when it is not found, the driver gets "" and -1.
  if (target && !place_of(target, &zone, &place))
    log_warning(COMPONENT, "the chosen creature is no longer on the board; the option goes without it");
  if (const DriverResult r = _driver->choose_event(index, zone, place); !r.ok())
    log_warning(COMPONENT, "the event choice was refused: " + r.reason);
  if (AudioManager* audio = AudioManager::find()) audio->fade_out_music(MUSIC_FADE_OUT);
  route_on();
}

// Picks the next screen by what the run has pending: a reward comes before an event, and the shop
// is the rest. With both pending the reward screen is first, and enter() relies on the same order.
void EventState::route_on() {
  _leaving = true;
  RunManager* manager = RunManager::find();
  const RunRef run = manager ? manager->data() : nullptr;
  if (run && run->pending_reward.is_object() && !run->pending_reward.empty())
    request_transition("trinket_select");
  else if (run && !run->pending_event_id.empty())
    request_transition("event");
  else
    request_transition("shop");
}

Task<> EventState::quit_to_title() {
  co_await owned_by(lifetime());
  // A choice that is already being resolved can't be cut short by quitting. Setting _leaving next
  // also stops a second quit and new card presses during the save and the fade.
  if (_leaving || _resolving) co_return;
  _leaving = true;
  // The run stays on this event: continuing shows it again.
  if (RunManager* manager = RunManager::find()) manager->save_full();
  co_await play_transition(false);
  request_transition("title", Dict{{"logged_in", true}});
}

// ---- Inspecting ----

void EventState::on_inspect_requested(const MonsterRef& monster) {
  if (_resolving || _leaving) return;
  // The cards give up the pad only if the overlay accepts the request; otherwise the player would
  // be left without a focus.
  if (_overlay->request_inspect(monster, false) && controller_in_use()) disable_choice_navigation();
}

void EventState::on_inspect_closed() {
  // The cards take the pad back only if the board is not shown, since otherwise the team still
  // holds it.
  if (controller_in_use() && !_overlay->is_board_shown() && _cards_enabled && !_resolving) enable_choice_navigation();
}

// ---- The pad ----

void EventState::on_team_toggled(bool shown) {
  // Mouse and touch need no focus handling; a pad picked up later is dealt with in
  // on_input_changed().
  if (!controller_in_use()) return;
  if (shown) {
    disable_choice_navigation();
    _overlay->enable_team_navigation(false);
  } else {
    _overlay->disable_team_navigation();
    if (_cards_enabled && !_resolving) enable_choice_navigation();
  }
}

void EventState::enable_choice_navigation() {
  if (_cards.empty()) return;
  // The focus modes come first, because wire_neighbours() leaves out controls whose mode is NONE.
  // The first card takes the focus last, once its neighbours are wired.
  for (EventChoiceSelectable* c : _cards) c->set_focus_navigable(true);
  _overlay->show_team_button().set_focus_mode(FocusMode::ALL);
  _navigation_on = true;
  wire_neighbours();
  _cards.front()->grab_focus_for_controller();
}

void EventState::disable_choice_navigation() {
  for (EventChoiceSelectable* c : _cards) c->set_focus_navigable(false);
  _navigation_on = false;
}

// Links the cards and the show-team button for the pad by their place on the screen. Hidden
// controls are left out, so the pad can't move onto something the player doesn't see.
void EventState::wire_neighbours() {
  std::vector<Control*> ring;
  for (EventChoiceSelectable* c : _cards)
    if (c->is_visible_in_tree() && c->button().focus_mode() != FocusMode::NONE) ring.push_back(&c->button());
  Button& show_team = _overlay->show_team_button();
  if (show_team.is_visible_in_tree() && show_team.focus_mode() != FocusMode::NONE) ring.push_back(&show_team);
  wire_geometric_neighbours(ring);
}

void EventState::on_focus_changed(Control* focused) {
  if (!controller_in_use() || !focused || !is_ancestor_of(focused)) return;
  // The cards play a hover sound of their own, so a second one is not added here.
  for (EventChoiceSelectable* c : _cards)
    if (&c->button() == focused) return;
  if (is_overlay_silent_focus(*_overlay, focused)) return;
  if (AudioManager* audio = AudioManager::find()) audio->play(_hover_sfx);
}

void EventState::on_input_changed(bool controller) {
  if (controller) {
    // A pad picked up while the cards wait: they take the focus.
    if (_cards_enabled && !_resolving && !_leaving && _pending_option < 0 && !_overlay->is_board_shown() &&
        !_navigation_on)
      enable_choice_navigation();
    return;
  }
  // Back on mouse or touch, the marks left by the pad are removed, while a card selected by touch
  // keeps its selector.
  _marker->hide_selector();
  for (EventChoiceSelectable* c : _cards) c->clear_focus_visual();
}

// Returns true just when the X button toggled the team. An overlay that holds the input, or a
// screen on its way out, leaves the event alone.
bool EventState::handle_input(const InputEvent& event) {
  if (_leaving || _resolving || !is_visible_in_tree() || !controller_in_use() || overlay_holds_input(*_overlay))
    return false;
  InputManager* input = InputManager::find();
  if (input && input->is_face_button_pressed(event, InputManager::FaceButton::X)) {
    _overlay->toggle_team_via_hotkey();
    return true;
  }
  return false;
}

void EventState::process(double delta) {
  GameState::process(delta);
  if (!controller_in_use()) {
    _marker->hide_selector();
    return;
  }
  const Gui* g = gui();
  // Placed anew each frame, so the marker follows a focused control that moves. Without a Gui the
  // overlay is told that nothing has the focus.
  place_overlay_marker(*_overlay, *_marker, g ? g->focus_owner() : nullptr, true);
}

}  // namespace kelvari
