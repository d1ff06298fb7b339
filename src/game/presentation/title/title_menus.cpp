// The title's menus and overlays: what each control opens and closes, the
// overlays' fades, the two button switches, the pad's rules (start, cancel,
// the focus guard), the focus graph and the focus ring.

#include "engine/core/os/os_services.h"
#include "engine/core/translation.h"
#include "engine/scene/scene_tree.h"
#include "engine/scene/tween.h"
#include "engine/ui/gui.h"
#include "game/presentation/board/run_cards.h"
#include "game/presentation/dex/dex_ui.h"
#include "game/presentation/input/menu_selector.h"
#include "game/presentation/input/ui_nav.h"
#include "game/presentation/settings/settings_manager.h"
#include "game/presentation/title/title_state.h"
#include "game/presentation/tutorial/tutorial_flags.h"
#include "game/presentation/widgets/badge_cases/collection_ui.h"
#include "game/presentation/widgets/common/blocking_popup.h"
#include "game/presentation/widgets/common/confirm_popup.h"
#include "game/presentation/widgets/common/input_modes.h"
#include "game/presentation/widgets/common/small_controls.h"
#include "game/presentation/widgets/ranked/master_leaderboard.h"
#include "game/presentation/widgets/ranked/rank_change_popup.h"
#include "game/presentation/widgets/ranked/ranked_widgets.h"
#include "game/presentation/widgets/settings/language_picker_popup.h"
#include "game/presentation/widgets/settings/settings_menu.h"
#include "game/presentation/widgets/title/hamburger_menu.h"
#include "game/presentation/widgets/title/name_entry_prompt.h"
#include "game/presentation/widgets/title/patch_notes_ui.h"
#include "game/presentation/widgets/title/set_select_popup.h"
#include "game/presentation/widgets/title/social_link_button.h"

namespace kelvari {

namespace {

// Null counts as not shown. The test reads the control's own visible flag, so a control under a
// hidden parent can still count as shown.
bool shows(const Control* c) { return c && c->visible(); }

// A missing left or right neighbour becomes the control itself, so a move that way stays put. A
// missing up or down neighbour is written as an empty path, which names no control.
void set_neighbours(Control& c, Control* left, Control* up, Control* right, Control* down) {
  c.set_focus_neighbor(SIDE_LEFT, left ? c.path_to(left) : c.path_to(&c));
  c.set_focus_neighbor(SIDE_TOP, up ? c.path_to(up) : "");
  c.set_focus_neighbor(SIDE_RIGHT, right ? c.path_to(right) : c.path_to(&c));
  c.set_focus_neighbor(SIDE_BOTTOM, down ? c.path_to(down) : "");
}

}  // namespace

Button& TitleState::mobile_link_button() { return *_mobile_link; }
Button& TitleState::community_link_button() { return *_community_link; }

// open_pending_deep_link asks this before it takes a link, and leaves the link with the router
// while the answer is true. An overlay added to the title belongs in this test as well, or a link
// could open the dex on top of it.
bool TitleState::any_overlay_shown() const {
  // The nineteen overlays that hold a link back.
  const Control* overlays[] = {_settings,     _dex,         _match_history, _leaderboard,  _patch_notes, _collection,
                               _season_recap, _badge_popup, _name_prompt,   _set_select,   _save_info,   _overwrite,
                               _log_out,      _credits,     _rank_change,   _sign_in_panel};
  for (const Control* c : overlays)
    if (shows(c)) return true;
  return _language_picker->is_open() || _hamburger->visible() || _popup->is_active();
}

// ---- The switches ----

void TitleState::set_main_buttons_focusable(bool focusable) {
  // This switch changes focus alone; visibility and the disabled flag stay as they were. An
  // overlay that turns it off keeps the pad from wandering onto the buttons beneath, and its
  // closing path has to turn it on again before focus is handed back.
  _main_focusable = focusable;
  const FocusMode mode = focusable ? FocusMode::ALL : FocusMode::NONE;
  // All the menu buttons get the same mode first, and the curated lock then takes New Run out
  // again. In the other order this loop would undo the lock.
  for (Button* b : _buttons) b->set_focus_mode(mode);
  for (Button* b : {_hamburger_button, _language_button, _patch_notes_button, static_cast<Button*>(_mobile_link),
                    static_cast<Button*>(_community_link), _leaderboard_button})
    b->set_focus_mode(mode);
  // The curated first run is the only way on: a new run cannot be chosen over it.
  if (_curated_run_locked) menu_button(MenuButton::NEW_RUN).set_focus_mode(FocusMode::NONE);
}

// The array is the order of preference for the first focus. Continue is hidden without a save, so
// New Run is next in line. The leaderboard button and the two links are not candidates, so the
// result can be null even while one of those is showing.
Button* TitleState::first_main_button() {
  Button* order[] = {&menu_button(MenuButton::CONTINUE),
                     &menu_button(MenuButton::NEW_RUN),
                     &menu_button(MenuButton::DEX),
                     &menu_button(MenuButton::SETTINGS),
                     &menu_button(MenuButton::QUIT),
                     _hamburger_button,
                     _patch_notes_button,
                     _language_button};
  // Visibility is asked of the whole tree here, because a button may have its own flag set while
  // the menu around it is still hidden.
  for (Button* b : order)
    if (b->is_visible_in_tree() && !b->disabled() && b->focus_mode() != FocusMode::NONE) return b;
  return nullptr;
}

void TitleState::focus_first_main_button() {
  // Which buttons are visible and focusable changes with the save, the rank and the platform, so
  // the graph is rebuilt before focus lands on it.
  wire_focus_graph();
  if (Button* b = first_main_button()) b->grab_focus();
}

void TitleState::focus_first_main_button_for_controller() {
  // With mouse or keyboard no button is focused unasked, and before the reveal there is no menu to
  // focus.
  if (!controller_in_use() || !_menu_shown) return;
  focus_first_main_button();
}

void TitleState::refocus() { focus_first_main_button_for_controller(); }

// Joins three groups by the controls that are present now: the left bar, the menu column and the
// buttons at the top. The main buttons have to be made focusable before this runs, since the
// column leaves out those at NONE.
void TitleState::wire_focus_graph() {
  std::vector<Control*> bar;
  for (Button* b : {_patch_notes_button, static_cast<Button*>(_mobile_link), static_cast<Button*>(_community_link)})
    if (b->visible()) bar.push_back(b);
  std::vector<Control*> column;
  // The focus test keeps New Run out while the curated run locks it, so the bar and the
  // leaderboard never lead onto it.
  for (Button* b : _buttons)
    if (b->visible() && b->focus_mode() != FocusMode::NONE) column.push_back(b);
  Control* leaderboard = _leaderboard_button->visible() ? _leaderboard_button : nullptr;
  Control* first_bar = bar.empty() ? nullptr : bar.front();
  Control* first_column = column.empty() ? nullptr : column.front();
  for (size_t i = 0; i < column.size(); ++i) {
    Control& c = *column[i];
    // Up and down inside the column are not written here; only the ways out to the side are. With
    // no bar or no leaderboard button the path leads back to the button itself.
    c.set_focus_neighbor(SIDE_LEFT, first_bar ? c.path_to(first_bar) : c.path_to(&c));
    c.set_focus_neighbor(SIDE_RIGHT, leaderboard ? c.path_to(leaderboard) : c.path_to(&c));
  }
  for (size_t i = 0; i < bar.size(); ++i) {
    // The ends of the bar stop instead of wrapping round. With patch notes, mobile link and
    // community link showing, the middle one goes up to patch notes and down to community, and
    // patch notes goes up to itself. On touch, where both links are hidden, patch notes is its own
    // neighbour above and below.
    Control* up = i > 0 ? bar[i - 1] : bar[i];
    Control* down = i + 1 < bar.size() ? bar[i + 1] : bar[i];
    set_neighbours(*bar[i], bar[i], up, first_column ? first_column : bar[i], down);
  }
  _language_button->set_focus_neighbor(SIDE_RIGHT, _language_button->path_to(_hamburger_button));
  _hamburger_button->set_focus_neighbor(SIDE_LEFT, _hamburger_button->path_to(_language_button));
  // Up from the leaderboard leads to the side menu's button, left leads into the menu column, and
  // right and down stay on it.
  if (leaderboard)
    set_neighbours(*_leaderboard_button, first_column ? first_column : _leaderboard_button, _hamburger_button,
                   _leaderboard_button, _leaderboard_button);
}

// ---- Overlays ----

void TitleState::show_backdrop(double fade_in_sec) {
  _overlay_backdrop->set_visible(true);
  // Made clear before the tween starts, so that the fade begins at nothing even if the last one
  // left the backdrop opaque.
  _overlay_backdrop->set_modulate({1, 1, 1, 0});
  auto tween = create_tween();
  tween->tween_property(_overlay_backdrop, "modulate", Color{1, 1, 1, 1}, fade_in_sec);
}

// Callers detach this and carry on, so focus can return to the menu while the overlay still fades.
// Pass with_backdrop only for an overlay that was opened with show_backdrop. With no tree or no
// overlay it changes nothing at all.
Task<> TitleState::fade_out_overlay(Control* overlay, bool with_backdrop) {
  co_await owned_by(lifetime());
  SceneTree* t = tree();
  if (!t || !overlay) co_return;
  Scheduler& s = t->scheduler();
  const double began = s.time(Clock::REAL);
  for (;;) {
    // Progress comes from elapsed time and not from a count of frames, so a slow frame rate does
    // not lengthen the fade. Halfway through, k is 0.5 and the alpha 0.5; a late frame that
    // overshoots is held at 1, which gives alpha 0 and ends the loop.
    const double k = std::min(1.0, (s.time(Clock::REAL) - began) / OVERLAY_FADE_OUT_SEC);
    overlay->set_modulate({1, 1, 1, 1.0 - k});
    if (with_backdrop) _overlay_backdrop->set_modulate({1, 1, 1, 1.0 - k});
    if (k >= 1.0) break;
    co_await next_frame(&s);
  }
  // Hidden first and made opaque second; the other way round the overlay would be opaque while
  // still visible. The restored alpha is there for the next opening.
  overlay->set_visible(false);
  overlay->set_modulate({1, 1, 1, 1});
  if (with_backdrop) _overlay_backdrop->set_visible(false);
}

void TitleState::open_dex() {
  // Listed afresh from the profile each time: the player may have signed in
  // as someone else since it was last open.
  _dex->populate();
  _dex->play_show_animation();
  show_backdrop(DEX_BACKDROP_FADE_IN_SEC);
}

void TitleState::close_dex() {
  fade_out_overlay(_dex, true).detach();
  // The pad goes back to the button that opened the dex, provided that the menu is still on screen
  // to take it.
  if (controller_in_use() && menu_button(MenuButton::DEX).is_visible_in_tree())
    menu_button(MenuButton::DEX).grab_focus();
}

void TitleState::open_settings() {
  // Switched off before the settings take focus, so the buttons underneath are out of reach from
  // the start. settings_closed is the other half of the pair.
  set_main_buttons_focusable(false);
  _settings->play_show_animation();
  if (controller_in_use()) _settings->focus_for_controller();
}

void TitleState::settings_closed() {
  // The order counts: refocus looks for a button whose focus mode is not NONE, and would find none
  // of these before the switch.
  set_main_buttons_focusable(true);
  refocus();
}

void TitleState::open_patch_notes() {
  _patch_notes->populate();
  _patch_notes->play_show_animation();
  set_main_buttons_focusable(false);
}

void TitleState::update_language_button() {
  _language_button->set_text(LanguagePickerPopup::native_name(Translation::instance().locale()));
}

void TitleState::open_language_picker() {
  set_main_buttons_focusable(false);
  _language_picker->play_show_animation();
}

void TitleState::language_picked(const std::string& code) {
  SettingsManager* s = SettingsManager::find();
  // A missing "game" section counts as a change, so the first choice is stored even when no
  // language was recorded before. Without a settings manager nothing is stored, and the picker
  // just closes.
  const Dict* game = s ? dict_get(s->settings, "game") : nullptr;
  // The same language again rewrites nothing and re-lays nothing out.
  if (s && (!game || dict_str(*game, "language") != code)) {
    s->settings["game"]["language"] = code;
    s->apply_language_settings();
    s->save_settings();
    // Comes after apply_language_settings because the button's text is read back from the
    // translation's current locale.
    update_language_button();
  }
  language_picker_closed();
}

void TitleState::language_picker_closed() {
  _language_picker->close();
  // The language button is one of those the switch covers, so it has to be focusable again before
  // the graph is wired and focus returns to it.
  set_main_buttons_focusable(true);
  if (controller_in_use() && _language_button->is_visible_in_tree()) {
    wire_focus_graph();
    _language_button->grab_focus();
  }
}

void TitleState::open_leaderboard() {
  EntryProfile* profile = entry_profile();
  EntryRuns* runs = entry_runs();
  const std::optional<ProfileSummary> p = profile ? profile->profile() : std::nullopt;
  // The same conditions that show the button are asked again at the press, since the session may
  // have gone offline or the rank changed after it was drawn. If one fails, the button is brought
  // up to date and nothing opens.
  if (!p || !rank_is_master(p) || !runs || !runs->session_online()) {
    update_leaderboard_button();
    return;
  }
  show_backdrop(DEX_BACKDROP_FADE_IN_SEC);
  set_main_buttons_focusable(false);
  _leaderboard->set_visible(true);
  _leaderboard->open().detach();
}

void TitleState::leaderboard_closed() {
  // A late answer finds nobody waiting.
  _leaderboard->cancel_pending();
  fade_out_overlay(_leaderboard, true).detach();
  set_main_buttons_focusable(true);
  if (!controller_in_use()) return;
  wire_focus_graph();
  // The button can have been hidden while the board was open, for instance by a lost session;
  // focus then falls to the first main button instead of nowhere.
  if (_leaderboard_button->is_visible_in_tree())
    _leaderboard_button->grab_focus();
  else
    focus_first_main_button();
}

void TitleState::open_hamburger() {
  set_main_buttons_focusable(false);
  _hamburger->open();
}

void TitleState::open_collection() {
  _hamburger->close_silent();
  // The list is filled while the new cases still count as unseen; only then are they marked and
  // both notification marks put out.
  _collection->populate();
  if (EntryProfile* profile = entry_profile()) profile->mark_badge_cases_seen();
  notification_dot().set_visible(false);
  hamburger_menu().set_collection_notification(false);
  _collection->play_show_animation();
  show_backdrop(DEX_BACKDROP_FADE_IN_SEC);
  // Set after close_silent, so the main buttons end up out of the pad's reach whatever closing the
  // side menu did to them.
  set_main_buttons_focusable(false);
}

void TitleState::open_match_history() {
  _hamburger->close_silent();
  EntryProfile* profile = entry_profile();
  // Without a profile the list is filled from an empty array, so the overlay still opens.
  _match_history->populate(profile ? profile->match_history() : Dict::array());
  _match_history->play_show_animation();
  show_backdrop(DEX_BACKDROP_FADE_IN_SEC);
  set_main_buttons_focusable(false);
}

// ---- Cancel and the pad ----

bool TitleState::cancel_top_popup() {
  // Closes one layer per call and returns true if it closed something, which tells the caller to
  // swallow the event. The set choice and the credits are closed through their own signals, so
  // cancel takes the same path as their buttons.
  if (_set_select->visible()) {
    _set_select->cancelled.emit();
    return true;
  }
  if (_log_out->visible()) {
    cancel_log_out();
    return true;
  }
  if (_credits->visible()) {
    _credits->closed.emit();
    return true;
  }
  // The question and the card under it close together.
  if (_overwrite->visible()) {
    cancel_overwrite();
    return true;
  }
  if (_save_info->visible()) {
    cancel_saved_run();
    return true;
  }
  return false;
}

bool TitleState::handle_cancel(const InputEvent& event) {
  Gui* g = gui();
  if (!g || !is_visible_in_tree() || !g->actions().is_action_pressed(event, "ui_cancel")) return false;
  // Pad events reach handle_controller_event at an earlier stage, and one that was not swallowed
  // there must not close a second thing here.
  if (UiNav::is_controller_event(event)) return false;  // the pad's rules had it first
  if (TutorialFlags::sequence_active) return true;
  // Escape closes what the pad's cancel closes in the overlays' own rules.
  if (_settings->visible() && !_settings->is_hiding()) {
    _settings->play_hide_animation();
    return true;
  }
  if (_leaderboard->visible()) {
    leaderboard_closed();
    return true;
  }
  return cancel_top_popup();
}

bool TitleState::focus_guard_blocked() const {
  if (TutorialFlags::sequence_active) return true;
  // These overlays look after their own focus. The log-out question, the credits, the saved-run
  // popups, the set choice and the sign-in panel are absent because guard_focus places focus in
  // them itself.
  const Control* covering[] = {_settings,    _hamburger,  _dex,          _match_history, _leaderboard,
                               _patch_notes, _collection, _season_recap, _badge_popup,   _name_prompt};
  for (const Control* c : covering)
    if (shows(c)) return true;
  if (_language_picker->is_open()) return true;
  Gui* g = gui();
  const Control* focus = g ? g->focus_owner() : nullptr;
  // Focus that already sits on a visible control of this screen is left alone. The settings and
  // the side menu are excepted: they are known to be closed at this point, so focus still inside
  // them is stale and may be replaced.
  return focus && focus->is_visible_in_tree() && is_ancestor_of(focus) && !_settings->is_ancestor_of(focus) &&
         !_hamburger->is_ancestor_of(focus);
}

// Tries the popups in turn and stops at the first one shown, so focus never lands on the menu
// behind a popup. Called for pad events that the rules above it did not swallow.
void TitleState::guard_focus() {
  if (focus_guard_blocked()) return;
  if (shows(_log_out)) return _log_out->confirm_button().grab_focus();
  if (shows(_credits)) return _credits->back_button().grab_focus();
  if (shows(_overwrite)) return _overwrite->confirm_button().grab_focus();
  // The saved-run card can be shown with its button row hidden; it then has nothing to focus and
  // the search goes on.
  if (shows(_save_info) && _save_info->button_row().visible()) return _save_info->confirm_button().grab_focus();
  if (shows(_set_select)) return _set_select->focus_default();
  if (shows(_sign_in_panel)) {
    // Returns even when no provider button is available, so the menu behind the panel is not
    // focused in its place.
    if (Button* b = first_provider_button()) b->grab_focus();
    return;
  }
  if (_menu_shown && _menu->is_visible_in_tree()) focus_first_main_button();
}

bool TitleState::handle_controller_event(const InputEvent& event) {
  Gui* g = gui();
  // During the wait for any input the pad's events belong to handle_any_input, so the rules here
  // stand aside.
  if (!g || !is_visible_in_tree() || _waiting_for_any_input || !UiNav::is_controller_event(event)) return false;
  // The start button opens and closes the side menu over the title menu.
  if (event.type == InputEventType::PAD_BUTTON && event.button == static_cast<int>(PadButton::START) && event.pressed &&
      _menu->is_visible_in_tree() && !_hamburger_button->disabled()) {
    // During the closing animation start is neither swallowed nor turned into a new opening.
    // Returning false leaves the event to whoever comes next.
    if (_hamburger->visible()) {
      if (_hamburger->is_hiding()) return false;
      _hamburger->close();
      return true;
    }
    const Control* blocking[] = {_settings,   _dex,          _match_history, _leaderboard, _patch_notes,
                                 _collection, _season_recap, _badge_popup,   _name_prompt, _set_select,
                                 _save_info,  _overwrite,    _log_out,       _credits};
    for (const Control* c : blocking)
      if (shows(c)) return false;
    if (_language_picker->is_open() || _popup->is_active()) return false;
    open_hamburger();
    return true;
  }
  if (g->actions().is_action_pressed(event, "ui_cancel")) {
    if (TutorialFlags::sequence_active) return true;
    // If no popup takes the cancel, the event falls through to the focus guard and is passed on,
    // so an open overlay can still react to it itself.
    if (cancel_top_popup()) return true;
  }
  guard_focus();
  return false;
}

// ---- The ring ----

void TitleState::process(double) {
  // Decided afresh in each frame, so the ring follows focus, visibility and a change of input
  // device without being told of them.
  Gui* g = gui();
  const Control* focus = g ? g->focus_owner() : nullptr;
  bool follows = controller_in_use() && focus && focus->is_visible_in_tree() && is_ancestor_of(focus);
  if (follows) {
    // Controls in these three, and the set buttons below, are left to their own highlight. The
    // other controls of the set popup, such as its confirm button, still get the ring.
    const Control* own_ring[] = {_settings, _hamburger, _language_picker};
    for (const Control* c : own_ring)
      if (c->is_ancestor_of(focus)) follows = false;
    if (_set_select->is_ancestor_of(focus) && dynamic_cast<const SetSelectButton*>(focus)) follows = false;
    const Control* covering[] = {_dex, _match_history, _leaderboard, _patch_notes, _collection};
    for (const Control* c : covering)
      if (shows(c)) follows = false;
  }
  if (follows)
    _ring->follow(focus);
  else if (_ring->visible())
    _ring->hide_selector();
}

}  // namespace kelvari
