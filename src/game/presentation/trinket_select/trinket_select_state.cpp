/*
 * Runs the screen on which a pending reward is opened and one of its trinkets is picked. One
 * coroutine, process_reward, carries the flow in order: it checks the reward, names the giver,
 * waits for the present to open, waits for the selection and then leaves. The team overlay can
 * cover the options meanwhile, and its callbacks, the controller marker and the hotkey work
 * alongside that coroutine. _leaving is shared by both ways out, so that only one of them requests
 * the next screen.
 */
#include "game/presentation/trinket_select/trinket_select_state.h"

#include "engine/core/log.h"
#include "engine/core/translation.h"
#include "engine/scene/tween.h"
#include "engine/ui/gui.h"
#include "game/database/game_database.h"
#include "game/presentation/audio/audio_manager.h"
#include "game/presentation/board/tooltip_relay.h"
#include "game/presentation/input/input_manager.h"
#include "game/presentation/input/menu_selector.h"
#include "game/presentation/trinket_select/trinket_select_ui.h"
#include "game/presentation/tutorial/tutorial_manager.h"
#include "game/presentation/widgets/common/confirm_popup.h"
#include "game/presentation/widgets/common/input_modes.h"
#include "game/presentation/widgets/common/popup_parts.h"
#include "game/presentation/widgets/common/widget_scenes.h"
#include "game/presentation/widgets/inspect/description_box.h"
#include "game/presentation/widgets/inspect/game_tooltip.h"
#include "game/presentation/widgets/team_overlay/overlay_focus.h"
#include "game/presentation/widgets/team_overlay/team_overlay.h"
#include "game/rounds/round_driver.h"
#include "game/run/run_manager.h"

namespace kelvari {

namespace {
constexpr std::string_view COMPONENT = "TrinketSelectState";
}  // namespace

const NodeClass& TrinketSelectState::static_class() {
  static const NodeClass cls = NodeClass::define<TrinketSelectState>("TrinketSelectState", [](NodeClass&) {});
  return cls;
}

TrinketSelectState::TrinketSelectState() {
  set_name("TrinketSelectState");
  set_theme(shared_theme(POPUP_THEME));
  build();
}

TrinketSelectState::~TrinketSelectState() = default;

void TrinketSelectState::build() {
  // The board's own ground, quietened, so the present reads as the thing to look at.
  add_screen_shade(*this, "Backdrop", Color{0.10, 0.12, 0.17, 1})->set_mouse_filter(MouseFilter::IGNORE);
  _view = make_child<TrinketSelectUI>();
  _dialogue = make_child<DialogueBox>();
  _dialogue->set_position({170, 14});
  _dialogue->set_visible(false);
  _overlay = make_child<TeamOverlay>();
  _marker = make_child<MenuSelector>("FocusMarker");
  _marker->set_z_index(90);
  _marker->hide_selector();
  _tooltip = make_child<GameTooltip>("GameTooltip");
  // Clear and hidden at first; play_transition_out raises the modulate alpha from 0 to 1 over the
  // black colour.
  _cover = make_child<ColorRect>("TransitionCover");
  _cover->set_color(Color{0, 0, 0, 1});
  _cover->set_anchors_and_offsets_preset(LayoutPreset::FULL_RECT);
  _cover->set_mouse_filter(MouseFilter::IGNORE);
  _cover->set_modulate(Color{1, 1, 1, 0});
  _cover->set_visible(false);
  TutorialManager::add_to_screen(*this);
}

void TrinketSelectState::on_enter_tree() {
  GameState::on_enter_tree();
  NodeRef<TrinketSelectState> self(this);
  // The screen's reactions are handed over as one set of callbacks. The connections and the input
  // handler behind them land in _connections and _input, which on_exit_tree empties.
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

void TrinketSelectState::on_exit_tree() {
  _connections.clear();
  _input = {};
  GameState::on_exit_tree();
}

void TrinketSelectState::enter(const Dict&) {
  // Without a run _driver stays null, and process_reward then leaves at once.
  if (RunManager* manager = RunManager::find(); manager && manager->data()) {
    _driver = std::make_unique<RoundDriver>(*manager);
    // The screen keeps ownership and the view gets a bare pointer, so _driver must not be replaced
    // while the view is in use.
    _view->set_driver(_driver.get());
  }
  _overlay->update_hud_display();
  // A tap on a creature's card looks at it more closely, while the team shows.
  enable_overlay_tap_to_inspect(*this, *_tooltip, *_overlay, true, _connections);
  // Comes last, since it reads _driver and uses the view that has just been given it.
  process_reward().detach();
}

void TrinketSelectState::exit() { _leaving = true; }

// Names the creature that gave the present. An empty id, an id the database does not know or a
// missing database all fall back to the line without a name.
std::string TrinketSelectState::gift_line(const std::string& monster_id) {
  const GameDatabase* db = GameDatabase::find();
  const SpeciesRef species = db && !monster_id.empty() ? db->get_species_by_id(monster_id) : nullptr;
  if (!species) return tr(TRINKET_GIFT_KEY);
  return tr(MONSTER_GIFT_KEY, Dict{{"monster", tr(species->name_key)}});
}

void TrinketSelectState::say(const std::string& line) {
  // Kept besides being displayed, so the current line stays known apart from the dialogue box.
  _line = line;
  _dialogue->set_visible(true);
  _dialogue->display_text(line);
}

// The steps wait on the view's signals, so the order of the waits is the order of the screen:
// opened first, selected second.
Task<> TrinketSelectState::process_reward() {
  co_await owned_by(lifetime());
  RunManager* manager = RunManager::find();
  const RunRef run = manager ? manager->data() : nullptr;
  // Covers arriving with nothing to give: no run, an empty reward or one that is not an object.
  // The screen moves straight on without showing a present.
  if (!_driver || !run || run->pending_reward.empty() || !run->pending_reward.is_object()) {
    co_await leave();
    co_return;
  }
  const std::vector<std::string> known = _driver->trinket_options();
  if (known.empty()) {
    // Nothing on the reward can be shown: cleared and saved, so the run goes on.
    log_warning(COMPONENT, "the pending reward offers no trinket the content knows; it is cleared");
    _driver->drop_unknown_reward();
    co_await leave();
    co_return;
  }
  // Read before the selection, while the reward is still pending in the run.
  const std::string giver = dict_str(run->pending_reward, "monster_id");
  say(gift_line(giver));
  _view->refresh_ids(known);
  // Detached so that this coroutine can go on to wait for present_opened, which marks the point
  // where the line changes, and not for the whole animation.
  _view->play_present_animation().detach();
  co_await _view->present_opened.next();
  say(tr(SELECT_KEY));
  // One connection is enough; a second would say the line twice for each signal.
  if (!_stolen_line_connected) {
    _stolen_line_connected = true;
    NodeRef<TrinketSelectState> self(this);
    _connections += _view->stolen_revealed.connect([self] {
      if (self) self->say(tr(STOLE_KEY));
    });
  }
  // The team button shows only between the opening and the selection, the time in which the player
  // weighs the options.
  _overlay->reveal_show_team_button();
  co_await _view->selection_made.next();
  _overlay->hide_show_team_button();
  _dialogue->hide_text();
  _dialogue->set_visible(false);
  co_await leave();
}

// The normal way out, also taken when there is no reward to show.
Task<> TrinketSelectState::leave() {
  co_await owned_by(lifetime());
  if (_leaving) co_return;
  co_await play_transition_out();
  // Tested again because _leaving is not yet set during the fade: a quit requested in that time
  // claims the departure, and this coroutine must not send a second transition after it.
  if (_leaving) co_return;
  _leaving = true;
  RunManager* manager = RunManager::find();
  const RunRef run = manager ? manager->data() : nullptr;
  // The run is looked up after the fade, and a pending event goes before the shop.
  request_transition(run && !run->pending_event_id.empty() ? "event" : "shop");
}

Task<> TrinketSelectState::quit_to_title() {
  co_await owned_by(lifetime());
  if (_leaving) co_return;
  // Unlike in leave(), claimed before the fade, which is what stops a leave() that is already
  // fading.
  _leaving = true;
  // The reward stays pending in the save and comes back on continue.
  if (RunManager* manager = RunManager::find()) manager->save_full();
  co_await play_transition_out();
  request_transition("title", Dict{{"logged_in", true}});
}

Task<> TrinketSelectState::play_transition_out() {
  co_await owned_by(lifetime());
  _cover->set_visible(true);
  auto tween = create_tween();
  tween->tween_property(_cover, "modulate", Color{1, 1, 1, 1}, TRANSITION_OUT_SECONDS);
  co_await tween->wait();
}

// The options and the team never show together. Closing the team turns its navigation off before
// the focus goes back to the options.
void TrinketSelectState::on_team_toggled(bool shown) {
  _view->set_visible(!shown);
  if (shown) {
    _overlay->enable_team_navigation(false);
    return;
  }
  _overlay->disable_team_navigation();
  _view->refocus_options();
}

bool TrinketSelectState::handle_input(const InputEvent& event) {
  // Leaves the event to others while the screen is going, hidden, or while the overlay itself
  // holds the input.
  if (_leaving || !is_visible_in_tree() || overlay_holds_input(*_overlay)) return false;
  InputManager* input = InputManager::find();
  if (!input || !input->is_face_button_pressed(event, InputManager::FaceButton::X)) return false;
  _overlay->toggle_team_via_hotkey();
  return true;
}

void TrinketSelectState::on_focus_changed(Control* focused) {
  // Sounds only for controller focus inside the overlay; other focus changes, the view's options
  // among them, pass without a sound here.
  if (!controller_in_use() || !focused || !_overlay->is_ancestor_of(focused)) return;
  if (is_overlay_silent_focus(*_overlay, focused)) return;
  if (AudioManager* audio = AudioManager::find()) audio->play(_hover_sfx);
}

// Putting the controller down only hides the marker. Picking it up moves focus only if the options
// are open for selection and not covered by the team board.
void TrinketSelectState::on_input_changed(bool controller) {
  if (!controller) {
    _marker->hide_selector();
    return;
  }
  // A pad picked up while the cards wait: they take the focus.
  if (!_overlay->is_board_shown() && _view->selection_enabled()) _view->refocus_options();
}

void TrinketSelectState::process(double delta) {
  GameState::process(delta);
  if (!controller_in_use()) {
    _marker->hide_selector();
    return;
  }
  const Gui* g = gui();
  // Placed anew on each frame, so the marker keeps up with a focused control that moves.
  place_overlay_marker(*_overlay, *_marker, g ? g->focus_owner() : nullptr, false);
}

}  // namespace kelvari
