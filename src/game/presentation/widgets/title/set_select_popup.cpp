/*
 * Implements a dialog for choosing a card set and a ranked or casual mode, together with the cards
 * it shows. Opening rebuilds the cards from the database, restores the last choice where it is
 * still allowed, wires the focus and starts a timer that process runs down. A pressed card reports
 * to the popup, which stores the selected id and redraws all cards from it, so the cards do not
 * decide the selection themselves. Confirm and cancel only emit signals; the fade-out starts when
 * close_animated is called.
 */
#include "game/presentation/widgets/title/set_select_popup.h"

#include <algorithm>
#include <cstdio>

#include "engine/core/files.h"
#include "engine/core/services.h"
#include "engine/core/translation.h"
#include "engine/ui/gui.h"
#include "game/database/game_database.h"
#include "game/presentation/input/input_manager.h"
#include "game/presentation/input/menu_selector.h"
#include "game/presentation/input/ui_nav.h"
#include "game/presentation/settings/settings_manager.h"
#include "game/presentation/widgets/common/input_modes.h"
#include "game/presentation/widgets/common/popup_parts.h"
#include "game/presentation/widgets/common/widget_scenes.h"
#include "game/services/signal_bus.h"
#include "game/services/user_services.h"

namespace kelvari {

const NodeClass& SetSelectButton::static_class() {
  static const NodeClass cls = NodeClass::define<SetSelectButton>("SetSelectButton", [](NodeClass&) {});
  return cls;
}
const NodeClass& SetSelectPopup::static_class() {
  static const NodeClass cls = NodeClass::define<SetSelectPopup>("SetSelectPopup", [](NodeClass&) {});
  return cls;
}

namespace {

// The greyscale switch reaches every drawn item of the banner through the card's material.
void share_parent_material(Node& node) {
  // Flags the descendants and not the node passed in, so a caller that needs the root included has
  // to flag it itself. Children that are not canvas items are still searched for ones that are.
  for (Node* child : node.children()) {
    if (auto* item = dynamic_cast<CanvasItem*>(child)) item->set_use_parent_material(true);
    share_parent_material(*child);
  }
}
}  // namespace

// ---- SetSelectButton ----

SetSelectButton::SetSelectButton() {
  set_name("SetSelectButton");
  set_toggle_mode(true);
  set_focus_mode(FocusMode::ALL);
  set_custom_minimum_size({WIDTH, HEIGHT});
  add_to_group(SPOTLIGHT_GROUP);
  // Each card has a material of its own, so one can be in colour while the others are grey. It
  // starts grey until set_selected says otherwise.
  auto material = std::make_shared<Material>();
  material->shader = "greyscale";
  material->set_param("is_grayscale", 1);
  set_material(material);
  // Hover and press scale this child and not the button, so the button's own rectangle in the row
  // stays as it is.
  _face = make_child<Control>();
  _face->set_name("Face");
  _face->set_mouse_filter(MouseFilter::IGNORE);
  _face->set_rect({{0, 0}, {WIDTH, HEIGHT}});
  auto* frame = _face->make_child<NinePatchRect>("Frame");
  frame->set_texture(FRAME_TEXTURE);
  for (Side s : {SIDE_LEFT, SIDE_TOP, SIDE_RIGHT, SIDE_BOTTOM}) frame->set_patch_margin(s, 6);
  frame->set_mouse_filter(MouseFilter::IGNORE);
  frame->set_rect({{0, 0}, {WIDTH, HEIGHT}});
  _banner_area = _face->make_child<Control>();
  _banner_area->set_name("BannerArea");
  _banner_area->set_mouse_filter(MouseFilter::IGNORE);
  _banner_area->set_clip_contents(true);
  _banner_area->set_rect({{4, 4}, {WIDTH - 8, BANNER_HEIGHT}});
  _name = _face->make_child<Label>();
  _name->set_name("Name");
  _name->set_horizontal_alignment(HAlign::CENTER);
  _name->set_clip_text(true);
  _name->set_mouse_filter(MouseFilter::IGNORE);
  _name->set_rect({{4, BANNER_HEIGHT + 8}, {WIDTH - 8, 20}});
  _lock = _face->make_child<ImageRect>("Lock");
  _lock->set_texture(LOCK_TEXTURE);
  _lock->set_expand(true);
  _lock->set_mouse_filter(MouseFilter::IGNORE);
  // Centres the 24 pixel lock on the banner area. That area starts at y 4, so its middle is
  // BANNER_HEIGHT / 2 + 4, and half the lock less gives BANNER_HEIGHT / 2 - 8.
  _lock->set_rect({{WIDTH / 2 - 12, BANNER_HEIGHT / 2 - 8}, {24, 24}});
  _lock->set_visible(false);
  // Runs before the focus ring is created, so the ring does not take the card's material and keeps
  // its colour on a grey card.
  share_parent_material(*this);
  _ring = make_child<NinePatchRect>("FocusRing");
  _ring->set_texture(MenuSelector::RING_TEXTURE);
  for (Side s : {SIDE_LEFT, SIDE_TOP, SIDE_RIGHT, SIDE_BOTTOM}) _ring->set_patch_margin(s, MenuSelector::RING_MARGIN);
  _ring->set_draw_center(false);
  _ring->set_mouse_filter(MouseFilter::IGNORE);
  // Sits 3 pixels outside the card on each side, hence 6 more in width and height.
  _ring->set_rect({{-3, -3}, {WIDTH + 6, HEIGHT + 6}});
  _ring->set_visible(false);

  pressed.connect([this] { _face->set_scale({0.94, 0.94}); });
  mouse_entered.connect([this] { enter(); });
  mouse_exited.connect([this] { leave(); });
  // With a controller the focus plays the part of the mouse pointer. Without one, focus changes
  // are ignored, so a click does not trigger the hover look a second time.
  focus_entered.connect([this] {
    if (controller_in_use()) enter();
  });
  focus_exited.connect([this] {
    if (controller_in_use()) leave();
  });
}

// Touch has no hover, so there the ring marks the selected card. With a mouse or controller it
// marks the card being pointed at or focused.
bool SetSelectButton::ring_follows_selection() { return touch_mode() && !controller_in_use(); }

// Can be called again on the same card: the old banner is removed first, and a set without a
// banner scene leaves the area empty.
void SetSelectButton::setup(const SetData& set, bool locked) {
  set_id = set.id;
  unlock_wins = set.unlock_wins;
  is_locked = locked;
  _name->set_text(set.name_key);
  if (_banner) {
    _banner_area->remove_child(_banner);
    _banner = nullptr;
  }
  if (!set.banner_scene.empty()) {
    std::error_code ec;
    std::unique_ptr<Node> banner;
    // The error_code overload keeps a file system error from throwing; the error then reads as a
    // missing file. A scene that cannot be instanced also ends up at the picture below.
    if (fs::exists(content_path(set.banner_scene), ec)) banner = instance_widget_scene(set.banner_scene);
    if (!banner) {
      // Until the set's own banner exists: a picture of the banner area's size.
      auto picture = std::make_unique<ImageRect>("Banner");
      picture->set_texture("art/ui/title/banner_" + set.id + ".png");
      picture->set_expand(true);
      picture->set_stretch_mode(ImageRect::Stretch::KEEP_ASPECT_COVERED);
      banner = std::move(picture);
    }
    if (auto* c = dynamic_cast<Control*>(banner.get())) {
      // The banner must not catch the mouse, or the card beneath it would miss clicks and
      // hovering.
      c->set_mouse_filter(MouseFilter::IGNORE);
      c->set_rect({{0, 0}, _banner_area->size()});
    }
    _banner = _banner_area->add_child(std::move(banner));
    // The banner's root needs the flag set here because share_parent_material covers only what
    // lies below it.
    if (auto* item = dynamic_cast<CanvasItem*>(_banner)) item->set_use_parent_material(true);
    share_parent_material(*_banner);
  }
  set_disabled(locked);
  _lock->set_visible(locked);
}

// Uses the variant without a signal because the popup calls this in answer to a press; a signal
// would lead back into choose.
void SetSelectButton::set_selected(bool on) {
  set_pressed_no_signal(on);
  material()->set_param("is_grayscale", on ? 0 : 1);
  queue_redraw();
  // Outside touch mode the ring belongs to hover and focus, so the selection leaves it alone.
  if (ring_follows_selection()) _ring->set_visible(on);
}

// The material parameter is the only record of this state, so the answer cannot drift from what is
// drawn.
bool SetSelectButton::is_grayscale() const { return to_int(material()->param("is_grayscale")) != 0; }

// Does more than hide the ring: in touch mode it puts the ring back on the pressed card.
void SetSelectButton::clear_focus_visual() { _ring->set_visible(ring_follows_selection() && is_pressed()); }

// Shared by mouse and controller focus. The signal for a locked card lets the popup show its
// unlock hint, and leave sends the matching one to take it away.
void SetSelectButton::enter() {
  _face->set_scale({1.04, 1.04});
  if (!ring_follows_selection()) _ring->set_visible(true);
  if (is_locked) lock_hint_requested.emit(this);
}

void SetSelectButton::leave() {
  _face->set_scale({1, 1});
  if (!ring_follows_selection()) _ring->set_visible(false);
  if (is_locked) lock_hint_cleared.emit(this);
}

// ---- SetSelectPopup ----

SetSelectPopup::SetSelectPopup() {
  set_name("SetSelectPopup");
  set_anchors_and_offsets_preset(LayoutPreset::FULL_RECT);
  set_mouse_filter(MouseFilter::STOP);
  set_focus_scope(true);
  _backdrop = add_screen_shade(*this, "Backdrop", {0, 0, 0, 0.6});
  auto* centre = add_screen_centre(*this);
  _panel = centre->make_child<PanelContainer>();
  _panel->set_name("Panel");
  auto* column = add_margined_column(*_panel, 10, 8);
  auto* title = column->make_child<Label>("ui.set_select.title");
  title->set_name("Title");
  title->set_horizontal_alignment(HAlign::CENTER);
  _card_row = column->make_child<HBoxContainer>();
  _card_row->set_name("Cards");
  _card_row->set_h_size_flags(SIZE_SHRINK_CENTER);
  _card_row->add_theme_constant_override("separation", 10);
  _hint = column->make_child<Label>();
  _hint->set_name("UnlockHint");
  _hint->set_auto_translate(false);
  _hint->set_horizontal_alignment(HAlign::CENTER);
  _hint->set_custom_minimum_size({0, 16});
  _hint->add_theme_color_override("font_color", Color::from_hex("#31c6f7"));
  // The hint is hidden by its opacity and keeps its minimum height of 16, so the rows below do not
  // jump when it appears.
  _hint->set_modulate({1, 1, 1, 0});
  auto* modes = column->make_child<HBoxContainer>();
  modes->set_name("Modes");
  modes->set_h_size_flags(SIZE_SHRINK_CENTER);
  modes->add_theme_constant_override("separation", 8);
  _ranked_button = modes->make_child<Button>("ui.ranked_mode.button");
  _ranked_button->set_name("RankedButton");
  _casual_button = modes->make_child<Button>("ui.casual_mode.button");
  _casual_button->set_name("CasualButton");
  auto mode_group = std::make_shared<ButtonGroup>();
  for (Button* b : {_ranked_button, _casual_button}) {
    b->set_toggle_mode(true);
    b->set_button_group(mode_group);
    b->set_custom_minimum_size({96, 26});
    b->set_focus_mode(FocusMode::ALL);
  }
  auto* row = column->make_child<HBoxContainer>();
  row->set_name("Buttons");
  row->set_h_size_flags(SIZE_SHRINK_CENTER);
  row->add_theme_constant_override("separation", 12);
  _cancel = row->make_child<Button>("ui.cancel.label");
  _cancel->set_name("CancelButton");
  _confirm = row->make_child<Button>("ui.confirm.label");
  _confirm->set_name("ConfirmButton");
  for (Button* b : {_cancel, _confirm}) {
    b->set_custom_minimum_size({96, 28});
    b->set_focus_mode(FocusMode::ALL);
  }
  _ring_selector = make_child<MenuSelector>("Ring");
  _ring_selector->set_visible(false);

  _ranked_button->pressed.connect([this] { set_mode(true); });
  _casual_button->pressed.connect([this] { set_mode(false); });
  _confirm->pressed.connect([this] { confirm(); });
  _cancel->pressed.connect([this] { cancel(); });
  set_visible(false);
}

// The three connections made here capture this and last only while the popup is in the tree. Each
// source is optional, and a missing one just leaves out its reaction.
void SetSelectPopup::on_enter_tree() {
  Control::on_enter_tree();
  set_process(true);
  if (Gui* g = gui())
    _handler = g->add_input_handler(this, [this](const InputEvent& e) { return handle_controller_event(e); });
  if (InputManager* im = InputManager::find())
    _input_kind = im->changed.connect([this](bool controller) { input_kind_changed(controller); });
  if (SignalBus* bus = SignalBus::find())
    _tutorial = bus->tutorial_sequence_finished.connect([this] {
      // The popup may already be open when a tutorial ends, so a controller user gets the focus
      // placed on the confirm button then.
      if (is_visible_in_tree() && controller_in_use()) focus_default();
    });
}

void SetSelectPopup::on_exit_tree() {
  _handler.disconnect();
  _input_kind.disconnect();
  _tutorial.disconnect();
  Control::on_exit_tree();
}

// Progress is capped at the goal: 7 wins towards 5 gives " (5/5)".
std::string SetSelectPopup::lock_hint_text(int unlock_wins, int runs_won) {
  const std::string head = tr(LOCKED_HINT_KEY, Dict::object({{"wins", unlock_wins}}));
  // The inner max keeps the upper bound from falling below 0, since clamp requires ordered bounds.
  const int progress = std::clamp(runs_won, 0, std::max(0, unlock_wins));
  char tail[48];
  std::snprintf(tail, sizeof tail, " (%d/%d)", progress, unlock_wins);
  return head + tail;
}

// Returns null for an id without a card, which open treats like a locked one.
SetSelectButton* SetSelectPopup::card_for(const std::string& set_id) const {
  for (SetSelectButton* c : _cards)
    if (c->set_id == set_id) return c;
  return nullptr;
}

// Card pointers from before this call are no longer valid afterwards, so open selects and wires
// the focus only once it has run. Without a database the row stays empty.
void SetSelectPopup::rebuild_cards() {
  for (SetSelectButton* c : _cards) _card_row->remove_child(c);
  _cards.clear();
  // The hint may have come from one of the cards just removed.
  _hint_source = nullptr;
  const GameDatabase* db = GameDatabase::find();
  const UserServices* user = registered_users();
  if (!db) return;
  for (const SetRef& set : db->get_picker_sets()) {
    if (!set) continue;
    auto* card = _card_row->make_child<SetSelectButton>();
    card->set_name("Card_" + set->id);
    // Without user services the unlock state is unknown, so only sets that ask for no wins are
    // open.
    card->setup(*set, user ? !user->is_set_unlocked(*set) : set->unlock_wins > 0);
    // The id is copied into the handler, which then does not depend on the loop's set reference.
    const std::string id = set->id;
    card->pressed.connect([this, id] { choose(id); });
    card->lock_hint_requested.connect([this](SetSelectButton* c) { show_hint(c); });
    card->lock_hint_cleared.connect([this](SetSelectButton* c) { clear_hint(c); });
    _cards.push_back(card);
  }
}

// The order matters: card_for needs the new cards, and both set_mode and wire_focus read
// _ranked_allowed.
void SetSelectPopup::open() {
  _hint->set_modulate({1, 1, 1, 0});
  _hint->set_text("");
  rebuild_cards();
  const UserServices* user = registered_users();
  _ranked_allowed = user && user->is_ranked_unlocked();
  _ranked_button->set_disabled(!_ranked_allowed);
  // A disabled ranked button must not take the focus either; wire_focus leads around it.
  _ranked_button->set_focus_mode(_ranked_allowed ? FocusMode::ALL : FocusMode::NONE);

  const SettingsManager* settings = SettingsManager::find();
  std::string wanted = settings ? settings->get_last_set_id_pref() : FALLBACK_SET_ID;
  const SetSelectButton* card = card_for(wanted);
  // A remembered set may have vanished or be locked for this user. Then the first unlocked card is
  // chosen, and the fallback id stays only if there is none.
  if (!card || card->is_locked) {
    wanted = FALLBACK_SET_ID;
    for (const SetSelectButton* c : _cards)
      if (!c->is_locked) {
        wanted = c->set_id;
        break;
      }
  }
  _selected = wanted;
  redraw_cards();
  // The remembered ranked mode is restored only while ranked play is allowed.
  set_mode(settings && settings->get_last_ranked_pref() && _ranked_allowed);
  wire_focus();
  // Stops a fade-out still in progress, and the next line undoes its partial transparency.
  _close_left = 0;
  set_modulate({1, 1, 1, 1});
  _panel->set_scale({0.9, 0.9});
  set_visible(true);
  _open_left = OPEN_SECONDS;
}

// Runs both animations as countdowns and then places the ring. The opening scales the panel from
// 0.9 to 1 and the closing fades the whole popup.
void SetSelectPopup::process(double delta) {
  if (_open_left > 0) {
    if (!is_visible_in_tree()) {
      // Hidden before the opening ended: the opening never completed.
      _open_left = 0;
    } else {
      _open_left -= delta;
      // Turns the time left into progress: with half of OPEN_SECONDS left, t is 0.5 and the scale
      // 0.95. The clamp keeps a long frame from overshooting.
      const double t = std::clamp(1.0 - _open_left / OPEN_SECONDS, 0.0, 1.0);
      // Set every frame from the current size, so the panel grows from its centre even if its
      // layout changes meanwhile.
      _panel->set_pivot_offset(_panel->size() * 0.5);
      _panel->set_scale({0.9 + 0.1 * t, 0.9 + 0.1 * t});
      // The small tolerance treats a rounding remainder from the subtractions as finished.
      if (_open_left <= 1e-9) {
        _open_left = 0;
        // Focus and the opened signal wait for the end of the animation, so a popup hidden or
        // closed before then triggers neither.
        if (controller_in_use()) focus_default();
        if (SignalBus* bus = SignalBus::find()) bus->set_select_opened.emit();
      }
    }
  }
  if (_close_left > 0) {
    _close_left -= delta;
    set_modulate({1, 1, 1, std::max(0.0, _close_left / CLOSE_SECONDS)});
    if (_close_left <= 1e-9) {
      _close_left = 0;
      // Hidden before the opacity is restored, so the popup does not flash up. The signal comes
      // last, and a waiting close_animated resumes with the popup already hidden.
      set_visible(false);
      set_modulate({1, 1, 1, 1});
      _close_finished.emit();
    }
  }
  if (!is_visible_in_tree()) return;
  Control* focus = gui() ? gui()->focus_owner() : nullptr;
  // Cards draw a ring of their own, so the shared one is only for the other controls in this
  // popup.
  const bool ring_on = controller_in_use() && focus && is_ancestor_of(focus) && !dynamic_cast<SetSelectButton*>(focus);
  if (ring_on)
    _ring_selector->follow(focus);
  else
    _ring_selector->hide_selector();
}

// Returns at once if the popup is hidden. Otherwise it only starts the countdown and waits;
// process does the fading and emits the signal that ends the wait.
Task<> SetSelectPopup::close_animated() {
  co_await owned_by(lifetime());
  if (!visible()) co_return;
  // Ends an opening still in progress, so both animations do not run together and the opened
  // signal is not sent for a closing popup.
  _open_left = 0;
  _close_left = CLOSE_SECONDS;
  co_await _close_finished.next();
}

void SetSelectPopup::focus_default() { _confirm->grab_focus(); }

void SetSelectPopup::choose(const std::string& set_id) {
  _selected = set_id;
  redraw_cards();
}

void SetSelectPopup::redraw_cards() {
  for (SetSelectButton* c : _cards) c->set_selected(c->set_id == _selected);
}

// A ranked request that is not allowed becomes casual. Both buttons are set explicitly and without
// signals, because a press leads here and would otherwise come back.
void SetSelectPopup::set_mode(bool ranked) {
  if (ranked && !_ranked_allowed) ranked = false;
  _ranked = ranked;
  _ranked_button->set_pressed_no_signal(ranked);
  _casual_button->set_pressed_no_signal(!ranked);
}

// Has to run after the cards are rebuilt and ranked access is known, since the paths depend on
// both.
void SetSelectPopup::wire_focus() {
  // A missing target gives ".", the control itself, so with no cards going up from the mode
  // buttons stays put.
  auto path = [](Control* from, Control* to) { return to ? from->path_to(to) : std::string("."); };
  Control* first = _cards.empty() ? nullptr : _cards.front();
  const size_t n = _cards.size();
  for (size_t i = 0; i < n; ++i) {
    SetSelectButton* c = _cards[i];
    c->set_focus_neighbor(SIDE_TOP, ".");
    // Down leads to the casual button because the ranked one may be unable to take the focus.
    c->set_focus_neighbor(SIDE_BOTTOM, path(c, _casual_button));
    // The ends of the row lead on to the bottom buttons. With cards A, B and C, left from A
    // reaches cancel and right from C reaches confirm.
    c->set_focus_neighbor(SIDE_LEFT, path(c, i == 0 ? static_cast<Control*>(_cancel) : _cards[i - 1]));
    c->set_focus_neighbor(SIDE_RIGHT, path(c, i + 1 == n ? static_cast<Control*>(_confirm) : _cards[i + 1]));
    // The next and previous order reuses the left and right neighbours, so these must be set
    // first.
    c->set_focus_next(c->focus_neighbor(SIDE_RIGHT));
    c->set_focus_previous(c->focus_neighbor(SIDE_LEFT));
  }
  _ranked_button->set_focus_neighbor(SIDE_TOP, path(_ranked_button, first));
  _ranked_button->set_focus_neighbor(SIDE_BOTTOM, path(_ranked_button, _confirm));
  _ranked_button->set_focus_neighbor(SIDE_LEFT, path(_ranked_button, _cancel));
  _ranked_button->set_focus_neighbor(SIDE_RIGHT, path(_ranked_button, _casual_button));
  _casual_button->set_focus_neighbor(SIDE_TOP, path(_casual_button, first));
  _casual_button->set_focus_neighbor(SIDE_BOTTOM, path(_casual_button, _confirm));
  // Skips the ranked button while it cannot take the focus and goes to cancel instead.
  _casual_button->set_focus_neighbor(
      SIDE_LEFT, path(_casual_button, _ranked_allowed ? static_cast<Control*>(_ranked_button) : _cancel));
  _casual_button->set_focus_neighbor(SIDE_RIGHT, path(_casual_button, _confirm));
  _cancel->set_focus_neighbor(SIDE_TOP, path(_cancel, _casual_button));
  _cancel->set_focus_neighbor(SIDE_BOTTOM, ".");
  // Left and right both lead to the other button, so the pair wraps around.
  _cancel->set_focus_neighbor(SIDE_LEFT, path(_cancel, _confirm));
  _cancel->set_focus_neighbor(SIDE_RIGHT, path(_cancel, _confirm));
  _confirm->set_focus_neighbor(SIDE_TOP, path(_confirm, _casual_button));
  _confirm->set_focus_neighbor(SIDE_BOTTOM, ".");
  _confirm->set_focus_neighbor(SIDE_LEFT, path(_confirm, _cancel));
  _confirm->set_focus_neighbor(SIDE_RIGHT, path(_confirm, _cancel));
  _cancel->set_focus_next(path(_cancel, _confirm));
  _cancel->set_focus_previous(path(_cancel, _confirm));
  _confirm->set_focus_next(path(_confirm, _cancel));
  _confirm->set_focus_previous(path(_confirm, _cancel));
  for (Button* b : {_ranked_button, _casual_button}) {
    b->set_focus_next(b->focus_neighbor(SIDE_RIGHT));
    b->set_focus_previous(b->focus_neighbor(SIDE_LEFT));
  }
}

// Without a loaded profile the progress counts as 0 wins.
void SetSelectPopup::show_hint(SetSelectButton* card) {
  if (!card) return;
  const UserServices* user = registered_users();
  std::optional<ProfileSummary> profile = user ? user->profile() : std::nullopt;
  _hint->set_text(lock_hint_text(card->unlock_wins, profile ? profile->runs_won : 0));
  _hint->set_modulate({1, 1, 1, 1});
  _hint_source = card;
}

void SetSelectPopup::clear_hint(SetSelectButton* card) {
  // When the pointer moves from one locked card to another, the new card's request may arrive
  // before the old one's clearing. Only the card whose hint is shown can take it away.
  if (card != _hint_source) return;
  _hint->set_modulate({1, 1, 1, 0});
  _hint_source = nullptr;
}

void SetSelectPopup::input_kind_changed(bool controller) {
  Control* focus = gui() ? gui()->focus_owner() : nullptr;
  // On a change to the controller, the focused card keeps its ring and the others are reset. On a
  // change away from it, every card is reset and the hint goes too.
  for (SetSelectButton* c : _cards)
    if (!controller || c != focus) c->clear_focus_visual();
  if (!controller) {
    _hint->set_modulate({1, 1, 1, 0});
    _hint_source = nullptr;
  }
}

void SetSelectPopup::confirm() {
  // A running fade-out blocks confirm and cancel, so a second press cannot emit another result.
  if (!visible() || _close_left > 0) return;
  // Saved before the signal, so listeners already find the new choice in the settings. open reads
  // it back next time.
  if (SettingsManager* s = SettingsManager::find()) s->set_last_run_prefs(_selected, _ranked);
  confirmed.emit(_selected, _ranked);
}

void SetSelectPopup::cancel() {
  if (!visible() || _close_left > 0) return;
  cancelled.emit();
}

// Cancel is reported as handled even when cancel ignores it during a fade-out, so it does not pass
// on to whatever lies behind.
bool SetSelectPopup::handle_controller_event(const InputEvent& e) {
  if (!is_visible_in_tree()) return false;
  const Gui* g = gui();
  // Cancel from the keyboard too.
  if (g && g->actions().is_action_pressed(e, InputManager::CANCEL_ACTION)) {
    cancel();
    return true;
  }
  if (!UiNav::is_controller_event(e)) return false;
  Control* focus = g ? g->focus_owner() : nullptr;
  // With the focus missing or outside the popup, the first controller event only brings it to the
  // confirm button and is used up. Later ones are left to the normal navigation.
  if (!focus || !is_ancestor_of(focus)) {
    focus_default();
    return true;
  }
  return false;
}

}  // namespace kelvari
