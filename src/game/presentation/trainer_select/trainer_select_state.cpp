/*
 * Builds the screen's whole node tree in the constructor, then drives it with coroutines and
 * signal handlers. Entering creates the round driver and starts the dealing of the cards; a card's
 * signal leads through the choice to the shop, and the quit prompt leads to the title. Shared
 * flags decide what may still happen: _cards_ready says that dealing is over, _chosen stays -1
 * until a pick, and _leaving marks a settled departure. Opening an overlay makes the cards inert
 * and restore_focus brings them back, while controller focus is wired separately by
 * start_navigation.
 */
#include "game/presentation/trainer_select/trainer_select_state.h"

#include <algorithm>

#include "engine/core/log.h"
#include "engine/core/scheduler.h"
#include "engine/core/translation.h"
#include "engine/scene/scene_tree.h"
#include "engine/scene/tween.h"
#include "engine/ui/gui.h"
#include "game/database/game_database.h"
#include "game/presentation/audio/audio_manager.h"
#include "game/presentation/dex/dex_ui.h"
#include "game/presentation/board/tooltip_relay.h"
#include "game/presentation/input/input_manager.h"
#include "game/presentation/input/menu_selector.h"
#include "game/presentation/widgets/common/blocking_popup.h"
#include "game/presentation/widgets/common/confirm_popup.h"
#include "game/presentation/widgets/common/hud_widgets.h"
#include "game/presentation/widgets/common/input_modes.h"
#include "game/presentation/widgets/common/popup_parts.h"
#include "game/presentation/widgets/common/widget_scenes.h"
#include "game/presentation/widgets/inspect/art_parts.h"
#include "game/presentation/widgets/settings/settings_menu.h"
#include "game/presentation/widgets/team_overlay/team_overlay.h"
#include "game/presentation/widgets/trainer/trainer_widgets.h"
#include "game/rounds/round_driver.h"
#include "game/run/run_manager.h"
#include "game/services/user_services.h"

namespace kelvari {

namespace {

constexpr std::string_view COMPONENT = "TrainerSelectState";
constexpr double CARD_GAP = 16.0;
constexpr double ROW_TOP = 84.0;
constexpr double BAR_BUTTON = 24.0;

// Both arrays run in the order of the BarButton enum, because build() fills _bar_buttons by the
// same index and bar_button() casts the enum to it. Reordering one without the others would pair a
// button with the wrong icon or handler.
const char* const BAR_NAMES[] = {"DexButton", "SettingsButton", "QuitButton"};
const char* const BAR_ICONS[] = {TeamOverlay::DEX_ICON, TeamOverlay::SETTINGS_ICON, TeamOverlay::QUIT_ICON};

}  // namespace

const NodeClass& TrainerSelectState::static_class() {
  static const NodeClass cls = NodeClass::define<TrainerSelectState>("TrainerSelectState", [](NodeClass&) {});
  return cls;
}

TrainerSelectState::TrainerSelectState() {
  set_name("TrainerSelectState");
  set_theme(shared_theme(POPUP_THEME));
  build();
}

// Defaulted here and not in the header, where RoundDriver is only forward-declared: destroying the
// unique_ptr needs the complete type.
TrainerSelectState::~TrainerSelectState() = default;

void TrainerSelectState::build() {
  auto* backdrop = make_child<ImageRect>("Backdrop");
  backdrop->set_texture(BACKDROP);
  backdrop->set_expand(true);
  backdrop->set_stretch_mode(ImageRect::Stretch::SCALE);
  backdrop->set_position({0, 0});
  backdrop->set_size({640, 360});
  backdrop->set_mouse_filter(MouseFilter::IGNORE);
  // The cards read best on a quiet ground.
  add_screen_shade(*this, "Shade", Color{0.03, 0.03, 0.06, 0.6})->set_mouse_filter(MouseFilter::IGNORE);

  _row = make_child<HBoxContainer>();
  _row->set_name("Cards");
  _row->add_theme_constant_override("separation", static_cast<int>(CARD_GAP));
  // N cards have N - 1 gaps between them, so three cards take 3 * WIDTH + 2 * 16. Half of that is
  // taken off x = 320, the middle of the 640 wide screen, to centre the row.
  const double row_width = CARDS * TrainerSelectable::WIDTH + (CARDS - 1) * CARD_GAP;
  _row->set_rect({{320 - row_width / 2, ROW_TOP}, {row_width, TrainerSelectable::HEIGHT}});
  _row->set_mouse_filter(MouseFilter::IGNORE);
  for (int i = 0; i < CARDS; ++i) {
    auto* card = _row->make_child<TrainerSelectable>("Card" + std::to_string(i));
    // Cards start hidden, disabled and out of the focus order. show_offer reveals only those that
    // get a trainer, and set_cards_live enables them once all are dealt.
    card->set_visible(false);
    card->disable();
    card->set_focus_navigable(false);
    _cards.push_back(card);
  }

  _dialogue = make_child<DialogueBox>();
  _dialogue->set_position({170, 14});
  _dialogue->set_visible(false);

  _bar = make_child<HBoxContainer>();
  _bar->set_name("ButtonBar");
  _bar->add_theme_constant_override("separation", 8);
  // Right-aligned with a margin of 8: three buttons of 24 and two gaps of 8 are 88 wide, so the
  // bar starts at x = 544 and ends at 632.
  _bar->set_rect({{640 - 3 * BAR_BUTTON - 2 * 8 - 8, 8}, {3 * BAR_BUTTON + 16, BAR_BUTTON}});
  for (size_t i = 0; i < _bar_buttons.size(); ++i) {
    auto* b = _bar->make_child<TextureButton>(BAR_NAMES[i]);
    b->set_texture_normal(BAR_ICONS[i]);
    b->set_custom_minimum_size({BAR_BUTTON, BAR_BUTTON});
    b->set_ignore_texture_size(true);
    // No focus until set_cards_live finds a controller in use; otherwise the pad could reach the
    // bar before its neighbours are wired.
    b->set_focus_mode(FocusMode::NONE);
    const std::string label = BAR_NAMES[i];
    const char* icon = BAR_ICONS[i];
    // Draws a labelled frame only while the texture cache has nothing for the icon, so the button
    // can still be recognised without its art. The label is captured as its own string.
    b->draw_fn = [b, icon, label](Canvas& canvas) {
      if (!TextureCache::instance().get(icon)) draw_art_frame(canvas, icon, Rect2{{}, b->size()}, 3, label);
    };
    _bar_buttons[i] = b;
  }
  // The handlers below hold a NodeRef and test it before use, so a signal that arrives after the
  // screen is gone does nothing.
  NodeRef<TrainerSelectState> self(this);
  bar_button(BarButton::DEX).pressed.connect([self] {
    if (self) self->toggle_dex();
  });
  bar_button(BarButton::SETTINGS).pressed.connect([self] {
    if (self) self->toggle_settings();
  });
  bar_button(BarButton::QUIT).pressed.connect([self] {
    if (self) self->toggle_quit();
  });

  _dex = make_child<DexUI>();
  _dex->set_visible(false);
  // Closing from inside the overlay takes the same two steps as toggling it off from the bar: hide
  // first, then restore_focus. The order matters, because start_navigation gives up while
  // overlay_shown() is still true.
  _dex->close_requested.connect([self] {
    if (!self) return;
    self->_dex->set_visible(false);
    self->restore_focus(&self->bar_button(BarButton::DEX));
  });
  _settings = make_child<SettingsMenu>();
  _settings->closed.connect([self] {
    if (!self) return;
    self->_settings->set_visible(false);
    self->restore_focus(&self->bar_button(BarButton::SETTINGS));
  });
  _quit = make_child<QuitPrompt>();
  _quit->set_position({200, 120});
  _quit->confirmed_quit.connect([self] {
    if (self) self->quit_to_title().detach();
  });
  _quit->cancel_button->pressed.connect([self] {
    if (self) self->restore_focus(&self->bar_button(BarButton::QUIT));
  });

  _ring = make_child<MenuSelector>("FocusRing");
  _ring->set_z_index(1);
  _ring->hide_selector();

  _blocking = make_child<BlockingPopup>();
  _blocking->set_name("NoTrainersPopup");
  _blocking->set_visible(false);
  // _leaving is set before the transition is requested, so a second dismissal cannot request
  // another one.
  _blocking->dismissed.connect([self] {
    if (!self || self->_leaving) return;
    self->_leaving = true;
    self->request_transition("title", Dict{{"logged_in", true}});
  });

  // The leaving animation darkens the screen from clear to black.
  _cover = make_child<ColorRect>("TransitionCover");
  // The colour stays opaque black and only the modulate alpha changes, from 0 here to 1 in
  // play_transition_out. The cover ignores the mouse and stays hidden until then.
  _cover->set_color(Color{0, 0, 0, 1});
  _cover->set_anchors_and_offsets_preset(LayoutPreset::FULL_RECT);
  _cover->set_mouse_filter(MouseFilter::IGNORE);
  _cover->set_modulate(Color{1, 1, 1, 0});
  _cover->set_visible(false);
}

void TrainerSelectState::on_enter_tree() {
  GameState::on_enter_tree();
  NodeRef<TrainerSelectState> self(this);
  if (Gui* g = gui()) {
    // Connections made while in the tree are collected in _connections and dropped together in
    // on_exit_tree, so entering the tree again does not double them.
    _connections += g->focus_changed.connect([self](Control* focused) {
      if (self) self->on_focus_changed(focused);
    });
    // This handler captures a plain this, so its lifetime hangs on _cancel_handler, which
    // on_exit_tree resets.
    _cancel_handler = g->add_input_handler(
        this, [this](const InputEvent& e) { return handle_cancel(e); }, InputStage::INPUT);
  }
  if (InputManager* input = InputManager::find())
    _connections += input->changed.connect([self](bool controller) {
      if (self) self->on_input_changed(controller);
    });
  if (AudioManager* audio = AudioManager::find()) _hover_sfx = audio->sound_effect(HOVER_SFX);
  set_process(true);
}

void TrainerSelectState::on_exit_tree() {
  _connections.clear();
  _cancel_handler = {};
  GameState::on_exit_tree();
}

void TrainerSelectState::enter(const Dict&) {
  // Set-up before the offer: the dex knows the profile; the overlays and the
  // bar wait for the cards.
  // The dex fills from the profile when it opens.
  const std::optional<ProfileSummary> profile = registered_profile();
  hide_overlays();
  bar_button(BarButton::DEX).set_visible(profile && profile->games_played > 0);
  for (TextureButton* b : _bar_buttons) b->set_focus_mode(FocusMode::NONE);
  // Without a run _driver stays null. show_offer still runs, finds no trainers and ends in the
  // blocking popup.
  if (RunManager* manager = RunManager::find(); manager && manager->data()) {
    RoundDriverOptions options;
    // The game's frames run the rules' waits, never the driver inside one.
    options.pump = false;
    _driver = std::make_unique<RoundDriver>(*manager, options);
  } else {
    log_warning(COMPONENT, "no run to choose a trainer for");
  }
  // Started last because show_offer reads _driver, and detached because enter() cannot wait for
  // it.
  show_offer().detach();
}

// Coroutines and handlers that are still pending test _leaving and stop, even when the departure
// was requested from elsewhere.
void TrainerSelectState::exit() { _leaving = true; }

Task<> TrainerSelectState::show_offer() {
  co_await owned_by(lifetime());
  co_await wait_seconds(OFFER_DELAY);
  const GameDatabase* db = GameDatabase::find();
  // A continued run shows its stored offer; a new one is made, stored and counted once.
  if (_driver && _driver->step() == DriverStep::TRAINER_SELECT) _driver->offer_trainers();
  // Rebuilt from the driver's ids. An id the database does not know is skipped, so the selection
  // can be shorter than the offer, and later indices count the resolved trainers.
  _trainer_selection.clear();
  if (_driver && db)
    for (const std::string& id : _driver->trainer_options())
      if (TrainerRef t = db->get_trainer_by_id(id)) _trainer_selection.push_back(t);
  // The selection can never outgrow the cards, which is what makes _cards[i] valid in the loop
  // below. Five resolved trainers would be cut to the first three.
  if (_trainer_selection.size() > _cards.size()) _trainer_selection.resize(_cards.size());
  if (_trainer_selection.empty()) {
    // Never a card without a trainer: the player goes back to the title.
    log_warning(COMPONENT, "no trainer can be offered for this run");
    // The overlays and the bar go first, so that the popup is all the player can act on.
    tear_down_bar();
    _blocking->show_message(NO_TRAINERS_TITLE_KEY, NO_TRAINERS_BODY_KEY, true, "ui.back.label", false);
    co_return;
  }
  NodeRef<TrainerSelectState> self(this);
  for (size_t i = 0; i < _trainer_selection.size(); ++i) {
    TrainerSelectable* card = _cards[i];
    // The index is captured by value, so each card reports its own place in _trainer_selection.
    const int index = static_cast<int>(i);
    _connections += card->selected.connect([self, index] {
      if (self) self->choose(index).detach();
    });
    card->refresh(_trainer_selection[i]);
    card->set_visible(true);
    card->play_show_animation();
    // Waits between cards but not after the last: with three cards they start at 0, 0.15 and 0.30
    // seconds after the first.
    if (i + 1 < _trainer_selection.size()) co_await wait_seconds(CARD_INTERVAL);
  }
  // An overlay may have been opened during the dealing. The cards then stay inert here, and
  // closing it makes them live through restore_focus, which needs _cards_ready to be set already.
  _cards_ready = true;
  if (!overlay_shown() && _chosen < 0) set_cards_live();
  _dialogue->set_visible(true);
  _dialogue->display_text(tr(SELECT_KEY));
  if (controller_in_use() && !overlay_shown()) start_navigation().detach();
}

// Handles a card's selected signal. The guards let through one choice at most, made while the
// cards are live and with an index that has a trainer.
Task<> TrainerSelectState::choose(int index) {
  co_await owned_by(lifetime());
  if (_chosen >= 0 || _leaving || !_cards_live || !_driver || index < 0 ||
      static_cast<size_t>(index) >= _trainer_selection.size())
    co_return;
  // Set before the first wait, so a second card, the bar toggles and quit_to_title all see a
  // choice made and return while the leaving animation runs.
  _chosen = index;
  tear_down_bar();
  // Equipped and saved before the choice is logged.
  if (const DriverResult r = _driver->choose_trainer(index); !r.ok())
    log_warning(COMPONENT, "the trainer was not equipped: " + r.reason);
  _dialogue->hide_text();
  _dialogue->set_visible(false);
  set_cards_inert();
  for (size_t i = 0; i < _cards.size(); ++i) {
    // Cards that never got a trainer are still hidden and must not animate: with two trainers the
    // third card is skipped.
    if (!_cards[i]->visible()) continue;
    if (static_cast<int>(i) == index)
      _cards[i]->play_selected_animation();
    else
      _cards[i]->play_hide_animation();
  }
  co_await wait_seconds(LEAVE_DELAY);
  co_await play_transition_out();
  // Set only now, after the fade; until this point _chosen does the blocking.
  _leaving = true;
  request_transition("shop");
}

Task<> TrainerSelectState::quit_to_title() {
  co_await owned_by(lifetime());
  // Too late once a trainer is chosen, as choose() is then already on its way to the shop.
  if (_leaving || _chosen >= 0) co_return;
  // Claimed before the save and the fade, so a repeated press cannot start a second departure.
  _leaving = true;
  // The offer stays in the run: continuing shows the same trainers.
  if (RunManager* manager = RunManager::find()) manager->save_full();
  tear_down_bar();
  set_cards_inert();
  co_await play_transition_out();
  request_transition("title", Dict{{"logged_in", true}});
}

// Fades the cover in and finishes only when the tween does, so callers can request the next screen
// once the picture is black.
Task<> TrainerSelectState::play_transition_out() {
  co_await owned_by(lifetime());
  _cover->set_visible(true);
  auto tween = create_tween();
  tween->tween_property(_cover, "modulate", Color{1, 1, 1, 1}, TRANSITION_OUT_SECONDS);
  co_await tween->wait();
}

// ---- The bar and its overlays ----

bool TrainerSelectState::overlay_shown() const { return _dex->visible() || _settings->visible() || _quit->visible(); }

void TrainerSelectState::hide_overlays() {
  _dex->set_visible(false);
  _settings->set_visible(false);
  _quit->set_visible(false);
}

// For final departures: the bar itself is hidden, unlike in set_cards_inert, after which it stays
// on screen for closing an overlay.
void TrainerSelectState::tear_down_bar() {
  hide_overlays();
  _ring->hide_selector();
  _bar->set_visible(false);
  _navigation_on = false;
}

void TrainerSelectState::open_overlay() {
  if (TooltipManager* tips = TooltipManager::find()) tips->hide_tooltip();
  set_cards_inert();
}

// Opens the dex, or closes it when it already shows. The three toggles share one pattern: the
// other overlays are hidden directly and not through restore_focus, which would make the cards
// live under the overlay about to open.
void TrainerSelectState::toggle_dex() {
  if (_leaving || _chosen >= 0) return;
  if (_dex->visible()) {
    _dex->set_visible(false);
    restore_focus(&bar_button(BarButton::DEX));
    return;
  }
  _settings->set_visible(false);
  _quit->set_visible(false);
  open_overlay();
  // Filled on each opening, before the animation shows it.
  _dex->populate();
  _dex->play_show_animation();
}

void TrainerSelectState::toggle_settings() {
  if (_leaving || _chosen >= 0) return;
  if (_settings->visible()) {
    _settings->set_visible(false);
    restore_focus(&bar_button(BarButton::SETTINGS));
    return;
  }
  _dex->set_visible(false);
  _quit->set_visible(false);
  open_overlay();
  _settings->play_show_animation();
  // Opening the overlay took focus away from the cards and the bar, so a controller needs a new
  // place to start.
  if (controller_in_use()) _settings->focus_for_controller();
}

void TrainerSelectState::toggle_quit() {
  if (_leaving || _chosen >= 0) return;
  if (_quit->visible()) {
    _quit->set_visible(false);
    restore_focus(&bar_button(BarButton::QUIT));
    return;
  }
  _dex->set_visible(false);
  _settings->set_visible(false);
  open_overlay();
  _quit->play_show_animation();
  // Focus starts on cancel, so an accidental confirm press does not quit the run.
  if (controller_in_use()) _quit->cancel_button->grab_focus();
}

// Takes the cards and the bar buttons out of controller focus. _cards_live also makes choose()
// refuse a selection that arrives anyway.
void TrainerSelectState::set_cards_inert() {
  _cards_live = false;
  for (TrainerSelectable* card : _cards) {
    card->disable();
    card->clear_focus_visual();
    card->set_focus_navigable(false);
  }
  for (TextureButton* b : _bar_buttons) b->set_focus_mode(FocusMode::NONE);
  _ring->hide_selector();
  _navigation_on = false;
}

// Undoes set_cards_inert, but only between the end of the dealing and a choice or departure. It
// does not look at the overlays, so callers must make sure that none is showing.
void TrainerSelectState::set_cards_live() {
  if (!_cards_ready || _chosen >= 0 || _leaving) return;
  _cards_live = true;
  const bool pad = controller_in_use();
  for (size_t i = 0; i < _cards.size(); ++i) {
    // Cards beyond the selection have no trainer and stay disabled.
    if (i >= _trainer_selection.size()) continue;
    _cards[i]->enable();
    if (pad) _cards[i]->set_focus_navigable(true);
  }
  for (TextureButton* b : _bar_buttons) b->set_focus_mode(pad ? FocusMode::ALL : FocusMode::NONE);
}

// Runs after an overlay closes. The cards go live first because that also gives the bar buttons
// their focus mode back, which the test below reads. If the button cannot take focus, the first
// card does.
void TrainerSelectState::restore_focus(Control* button) {
  set_cards_live();
  if (!controller_in_use() || !_cards_live) return;
  if (button && button->is_visible_in_tree() && button->focus_mode() != FocusMode::NONE) {
    button->grab_focus();
  } else if (!_trainer_selection.empty()) {
    _cards.front()->grab_focus_for_controller();
  }
  start_navigation().detach();
}

std::vector<TextureButton*> TrainerSelectState::visible_bar() const {
  std::vector<TextureButton*> row;
  for (TextureButton* b : _bar_buttons)
    if (b->visible() && _bar->visible()) row.push_back(b);
  return row;
}

// Waits for the cards to settle, then wires and starts controller navigation. Several events can
// ask for it at once; _navigation_pending lets the first one wait and turns the others away.
Task<> TrainerSelectState::start_navigation() {
  co_await owned_by(lifetime());
  if (_navigation_pending) co_return;
  _navigation_pending = true;
  NodeRef<TrainerSelectState> self(this);
  // After every card's animation, so the ring lands on a card at rest.
  for (;;) {
    const bool animating =
        std::any_of(_cards.begin(), _cards.end(), [](const TrainerSelectable* c) { return c->is_animating(); });
    if (!animating) break;
    SceneTree* t = tree();
    if (!t) co_return;
    co_await wait_frames(*t, 1);
  }
  _navigation_pending = false;
  // Checked after the wait, since the player may have opened an overlay, chosen, left or put the
  // controller down during those frames.
  if (!_cards_ready || overlay_shown() || _chosen >= 0 || _leaving || !controller_in_use()) co_return;
  set_cards_live();
  wire_bar();
  _navigation_on = true;
  Gui* g = gui();
  Control* focused = g ? g->focus_owner() : nullptr;
  // Focus already inside this screen is kept, for example on the bar button that restore_focus has
  // just picked.
  if ((!focused || !owns(focused)) && !_trainer_selection.empty()) _cards.front()->grab_focus_for_controller();
  // Called by hand because focus that was already in place sends no change signal, and the ring
  // would stay hidden.
  on_focus_changed(g ? g->focus_owner() : nullptr);
}

// Links the visible bar buttons to each other and to the cards. With all three showing, settings
// goes left to the dex and right to quit, and the two ends stay put. Down from any button leads to
// the last dealt card, index 2 of three, and up from a card leads to the first visible button.
void TrainerSelectState::wire_bar() {
  const std::vector<TextureButton*> row = visible_bar();
  size_t last_card = 0;
  for (size_t i = 0; i < _trainer_selection.size() && i < _cards.size(); ++i) last_card = i;
  const Control* last = &_cards[last_card]->button();
  // Neighbours are paths from the control that names them; "." stays put.
  for (size_t i = 0; i < row.size(); ++i) {
    TextureButton* b = row[i];
    const std::string left = i > 0 ? b->path_to(row[i - 1]) : ".";
    b->set_focus_neighbor(SIDE_LEFT, left);
    b->set_focus_neighbor(SIDE_RIGHT, i + 1 < row.size() ? b->path_to(row[i + 1]) : ".");
    b->set_focus_neighbor(SIDE_TOP, ".");
    b->set_focus_neighbor(SIDE_BOTTOM, b->path_to(last));
    b->set_focus_next(b->path_to(last));
    b->set_focus_previous(left);
  }
  for (TrainerSelectable* card : _cards)
    card->button().set_focus_neighbor(SIDE_TOP, row.empty() ? "" : card->button().path_to(row.front()));
}

bool TrainerSelectState::owns(const Control* c) const { return c && is_ancestor_of(c); }

bool TrainerSelectState::place_ring(Control* focused) {
  const auto bar = std::find(_bar_buttons.begin(), _bar_buttons.end(), focused);
  if (bar != _bar_buttons.end()) {
    // A square as wide as the icon (the button's smaller side without one).
    const Vec2 icon = (*bar)->normal_texture_size();
    const Vec2 size = (*bar)->size();
    // An icon of 16 by 20 gives a side of 20; without a texture, a button of 24 by 24 gives 24.
    const double side = icon.x > 0 && icon.y > 0 ? std::max(icon.x, icon.y) : std::min(size.x, size.y);
    _ring->follow_square(focused, side);
    return true;
  }
  if (focused == _quit->confirm_button || focused == _quit->cancel_button) {
    _ring->follow(focused);
    return true;
  }
  _ring->hide_selector();
  return false;
}

void TrainerSelectState::on_focus_changed(Control* focused) {
  if (!controller_in_use() || !focused || !owns(focused)) {
    _ring->hide_selector();
    return;
  }
  // place_ring comes first because it must run for its effect on the ring. The scan of the cards,
  // which show no ring but do sound, is needed only when it returns false.
  const bool hover = place_ring(focused) || std::any_of(_cards.begin(), _cards.end(), [focused](const TrainerSelectable* c) {
                       return &c->button() == focused;
                     });
  if (hover)
    if (AudioManager* audio = AudioManager::find()) audio->play(_hover_sfx);
}

void TrainerSelectState::on_input_changed(bool controller) {
  if (controller) {
    if (_cards_ready && !overlay_shown()) start_navigation().detach();
    return;
  }
  // Back to the mouse: every trace of controller focus goes, while _cards_live is left alone so
  // that the cards can still be clicked.
  _ring->hide_selector();
  _navigation_on = false;
  for (TrainerSelectable* card : _cards) card->clear_focus_visual();
  for (TextureButton* b : _bar_buttons) b->set_focus_mode(FocusMode::NONE);
}

bool TrainerSelectState::handle_cancel(const InputEvent& event) {
  if (!_quit->is_visible_in_tree() || !is_visible_in_tree()) return false;
  const Gui* g = gui();
  if (!g || !g->actions().is_action_pressed(event, "ui_cancel")) return false;
  // Emits the button's own signal, so cancelling by key or pad takes the same path as pressing the
  // button.
  _quit->cancel_button->pressed.emit();
  return true;
}

void TrainerSelectState::process(double delta) {
  GameState::process(delta);
  // The ring follows a focused button that the layout or a show animation moves.
  if (!controller_in_use() || _leaving || _chosen >= 0) return;
  const Gui* g = gui();
  Control* focused = g ? g->focus_owner() : nullptr;
  // Uses place_ring and not on_focus_changed, which would play the hover sound on every frame.
  if (focused && owns(focused)) place_ring(focused);
}

}  // namespace kelvari
