/*
 * Lays out trainer panels, wraps them in animated cards and runs the popup in which one trainer is
 * picked. A panel shows name, portrait, description and an optional action button; a card puts
 * such a panel under one large button and adds a ring and timed poses. The popup steps its cards
 * through phases in process(), from the fade-in to the trainer_chosen signal, while its coroutine
 * only polls the resulting state. Separate helpers decide which trainer ids have an extra action
 * and open it.
 */
#include "game/presentation/widgets/trainer/trainer_widgets.h"

#include <algorithm>

#include "engine/core/translation.h"
#include "engine/scene/scene_tree.h"
#include "engine/ui/gui.h"
#include "game/database/game_database.h"
#include "game/model/passive.h"
#include "game/presentation/audio/audio_manager.h"
#include "game/presentation/board/board_services.h"
#include "game/presentation/input/input_manager.h"
#include "game/presentation/widgets/common/auto_shrink.h"
#include "game/presentation/widgets/common/confirm_popup.h"
#include "game/presentation/widgets/common/input_modes.h"
#include "game/presentation/widgets/inspect/art_parts.h"
#include "game/presentation/widgets/inspect/painted_species_popup.h"
#include "game/presentation/widgets/ranked/widget_motion.h"
#include "game/run/run_data.h"

namespace kelvari {

// ---- TrainerUI ----

const NodeClass& TrainerUI::static_class() {
  static const NodeClass cls = NodeClass::define<TrainerUI>("TrainerUI", [](NodeClass&) {});
  return cls;
}

TrainerUI::TrainerUI() {
  set_name("TrainerUI");
  add_theme_constant_override("separation", SPACING);
  set_custom_minimum_size({WIDTH, 0});
  _name = make_child<Label>();
  _name->set_name("Name");
  _name->set_auto_translate(false);
  _name->add_theme_font_size_override("font_size", 12);
  _name->set_h_size_flags(SIZE_SHRINK_CENTER);
  _name->set_mouse_filter(MouseFilter::IGNORE);
  _portrait = make_child<ImageRect>("Portrait");
  _portrait->set_expand(true);
  _portrait->set_stretch_mode(ImageRect::Stretch::KEEP_ASPECT_CENTERED);
  _portrait->set_custom_minimum_size(TrainerPortrait::crop_size(TrainerPortrait::Kind::LARGE));
  _portrait->set_h_size_flags(SIZE_SHRINK_CENTER);
  _portrait->set_mouse_filter(MouseFilter::IGNORE);
  // The description hangs in a plain area instead of directly in the column, so rebalance()
  // decides how much height it reserves.
  _area = make_child<Control>();
  _area->set_name("DescriptionArea");
  _area->set_mouse_filter(MouseFilter::IGNORE);
  _area->set_custom_minimum_size({WIDTH, _full_height});
  _description = _area->make_child<RichTextLabel>();
  _description->set_name("Description");
  _description->set_auto_translate(false);
  _description->set_autowrap(true);
  _description->set_fit_content(true);
  _description->add_theme_font_size_override("normal_font_size", 9);
  _description->set_mouse_filter(MouseFilter::IGNORE);
  _description->set_size({WIDTH, 0});
  action_button = make_child<Button>();
  action_button->set_name("ActionButton");
  action_button->set_custom_minimum_size({WIDTH - 20, 22});
  action_button->set_h_size_flags(SIZE_SHRINK_CENTER);
  action_button->set_focus_mode(FocusMode::ALL);
  action_button->set_visible(false);
  // The listener reads the trainer id when the button is pressed, so this one connection keeps
  // working through every later refresh().
  NodeRef<TrainerUI> self(this);
  action_button->pressed.connect([self] {
    if (self) self->action_pressed.emit(self->_trainer_id);
  });
}

void TrainerUI::on_enter_tree() {
  VBoxContainer::on_enter_tree();
  NodeRef<TrainerUI> self(this);
  // The handler only raises a flag and wakes process(), which switches itself off when idle; the
  // layout work happens on a later tick.
  _locale = Translation::instance().locale_changed.connect([self](const std::string&) {
    if (!self) return;
    self->_rebalance_pending = true;
    self->set_process(true);
  });
}

void TrainerUI::on_exit_tree() {
  _locale = {};
  VBoxContainer::on_exit_tree();
}

// Fills the panel from a trainer; null is allowed and empties the id, name, portrait and
// description and hides the button.
void TrainerUI::refresh(const TrainerRef& trainer, bool allow_action_button) {
  _trainer_id = trainer ? trainer->id : std::string();
  _name->set_text(trainer ? trainer->name() : std::string());
  if (trainer)
    TrainerPortrait::apply(_portrait, trainer, TrainerPortrait::Kind::LARGE);
  else
    _portrait->set_texture("");
  // The button needs the caller's permission, a trainer and a label key; if one is missing it is
  // hidden and its text emptied.
  const bool show_action = allow_action_button && trainer && !trainer->shop_button_label_key.empty();
  action_button->set_visible(show_action);
  action_button->set_text(show_action ? trainer->shop_button_label_key : std::string());
  rebalance();
  _description->set_text(trainer ? "[center]" + trainer->get_description() + "[/center]" : std::string());
  // The wrapped height is known once the label has been laid out at its width.
  _description->set_size({WIDTH, 0});
  // The fit takes two steps: the rebalance below uses whatever height the label has now, and
  // process() repeats it after measuring the wrapped text.
  _fit_pending = true;
  set_process(true);
  rebalance();
}

// Shares the column's height between description and button. For instance, with a full height of
// 100, a button of 22 and a spacing of 4, the area gets 74; a description 90 tall raises that to
// 90. Call it again whenever the button's visibility or the label's size changes.
void TrainerUI::rebalance() {
  double height = _full_height;
  if (action_button->visible()) height -= action_button->combined_minimum_size().y + SPACING;
  // Every line of the passive shows: the panel grows rather than let the button cover one.
  height = std::max(height, _description->size().y);
  _area->set_custom_minimum_size({WIDTH, std::max(0.0, height)});
  _description->set_position({0, 0});
}

void TrainerUI::process(double) {
  // Measuring raises the second flag, so a fit and the rebalance that depends on it finish in the
  // same tick, in this order.
  if (_fit_pending) {
    _fit_pending = false;
    _description->set_size({WIDTH, _description->combined_minimum_size().y});
    _rebalance_pending = true;
  }
  if (_rebalance_pending) {
    _rebalance_pending = false;
    rebalance();
  }
  if (!_fit_pending && !_rebalance_pending) set_process(false);
}

void TrainerUI::draw_control(Canvas& canvas) {
  // The frame reaches 4 beyond each edge: a panel of 100 by 50 is framed from -4 to 104 across and
  // from -4 to 54 down.
  draw_art_frame(canvas, FRAME_TEXTURE, Rect2{{-4, -4}, size() + Vec2{8, 8}}, 6, "");
}

// ---- TrainerPanelAction ----

std::function<std::string(const RunData&)>& TrainerPanelAction::armed_species_query() {
  static std::function<std::string(const RunData&)> query = [](const RunData&) { return std::string(); };
  return query;
}

// Tells whether the trainer has something to show for this run. A null run, an unknown id or an
// empty result all give false.
bool TrainerPanelAction::is_available(const std::string& trainer_id, const RunData* run) {
  if (!run) return false;
  if (trainer_id == "painter") return !run->get_painted_species_ids().empty();
  if (trainer_id == "smuggler") return !run->get_smuggled_species_ids().empty();
  if (trainer_id == "gamer") {
    // The stored function can be assigned empty, and calling an empty std::function throws, so it
    // is tested first.
    const auto& query = armed_species_query();
    return query && !query(*run).empty();
  }
  return false;
}

bool TrainerPanelAction::open(const std::string& trainer_id, RunData* run, PaintedSpeciesPopup* painted_popup,
                              const std::function<bool(const MonsterRef&)>& inspect) {
  // Besides refusing early, this guarantees for the code below that run is not null and that there
  // was something to show.
  if (!is_available(trainer_id, run)) return false;
  if (trainer_id == "painter" || trainer_id == "smuggler") {
    if (!painted_popup) return false;
    const bool painter = trainer_id == "painter";
    // Both trainers share one popup; only the species list and the title and empty-text keys
    // differ.
    painted_popup->populate(painter ? run->get_painted_species_ids() : run->get_smuggled_species_ids(),
                            painter ? "ui.painted_species.title" : "ui.smuggled_species.title",
                            painter ? "ui.painted_species.empty" : "ui.smuggled_species.empty");
    painted_popup->play_show_animation();
    return true;
  }
  if (trainer_id == "gamer") {
    if (!inspect) return false;
    const GameDatabase* db = GameDatabase::find();
    // A missing database and an unknown species id both end as a null species and make the call
    // return false.
    SpeciesRef species = db ? db->get_species_by_id(armed_species_query()(*run)) : nullptr;
    if (!species) return false;
    return inspect(MonsterInstance::create(species, false));
  }
  return false;
}

// ---- TrainerSelectable ----

const NodeClass& TrainerSelectable::static_class() {
  static const NodeClass cls = NodeClass::define<TrainerSelectable>("TrainerSelectable", [](NodeClass&) {});
  return cls;
}

// Lengths in seconds. An unknown name gives 0, which apply_pose() treats as already at its end and
// process() finishes on its next tick.
double TrainerSelectable::animation_length(const std::string& name) {
  if (name == "show") return 0.25;
  if (name == "hide") return 0.2;
  if (name == "selected") return 0.3;
  if (name == "hovered") return 0.12;
  return 0.0;
}

TrainerSelectable::TrainerSelectable() {
  set_custom_minimum_size({WIDTH, HEIGHT});
  set_size({WIDTH, HEIGHT});
  // The pivot sits in the middle so that the scaling in apply_pose() grows and shrinks the card
  // around its centre.
  set_pivot_offset({WIDTH / 2, HEIGHT / 2});
  set_mouse_filter(MouseFilter::IGNORE);
  _panel = make_child<TrainerUI>(std::string("Panel"));
  _panel->set_position({6, 8});
  _panel->set_mouse_filter(MouseFilter::IGNORE);
  _ring = make_child<Control>();
  _ring->set_name("Ring");
  _ring->set_rect({{-3, -3}, {WIDTH + 6, HEIGHT + 6}});
  _ring->set_mouse_filter(MouseFilter::IGNORE);
  // A bare pointer is enough here because the drawing function is stored in the very control it
  // points to.
  Control* ring = _ring;
  _ring->draw_fn = [ring](Canvas& canvas) {
    draw_art_frame(canvas, RING_TEXTURE, Rect2{{}, ring->size()}, 6, "", Color{1, 1, 1, 1});
  };
  _ring->set_visible(false);
  _button = make_child<BaseButton>("Button");
  _button->set_rect({{}, {WIDTH, HEIGHT}});
  // The button takes no focus until set_focus_navigable(true), so directional navigation cannot
  // land on a card before the popup allows it.
  _button->set_focus_mode(FocusMode::NONE);
  NodeRef<TrainerSelectable> self(this);
  _button->pressed.connect([self] {
    // The flag is checked besides the mouse filter, so a press that arrives by some other route
    // emits nothing while the card is disabled.
    if (self && self->_enabled) self->selected.emit();
  });
  connect_hover_by_input(*_button, [self](bool on) {
    if (self) self->on_hover(on);
  });
}

void TrainerSelectable::refresh(const TrainerRef& trainer) {
  _trainer = trainer;
  _panel->refresh(trainer, false);
}

// Restores pointer input only. Focus is granted separately through set_focus_navigable(), whereas
// disable() takes both away.
void TrainerSelectable::enable() {
  _enabled = true;
  _button->set_mouse_filter(MouseFilter::STOP);
}

void TrainerSelectable::disable() {
  _enabled = false;
  _button->set_mouse_filter(MouseFilter::IGNORE);
  _button->set_focus_mode(FocusMode::NONE);
}

void TrainerSelectable::set_focus_navigable(bool on) { _button->set_focus_mode(on ? FocusMode::ALL : FocusMode::NONE); }

void TrainerSelectable::grab_focus_for_controller() { _button->grab_focus(); }

// Hides the ring without releasing the focus itself.
void TrainerSelectable::clear_focus_visual() { _ring->set_visible(false); }

bool TrainerSelectable::ring_shown() const { return _ring->visible(); }

void TrainerSelectable::on_hover(bool on) {
  if (on) {
    // A hover may start when nothing plays, or restart itself, but it does not cut off a show,
    // hide or selected animation. The ring appears in either case.
    if (_animation.empty() || _animation == "hovered") play("hovered");
    _ring->set_visible(true);
  } else {
    _ring->set_visible(false);
  }
}

void TrainerSelectable::play_show_animation() { play("show"); }
void TrainerSelectable::play_hide_animation() { play("hide"); }
void TrainerSelectable::play_selected_animation() { play("selected"); }

void TrainerSelectable::play(const std::string& name) {
  _animation = name;
  _time = 0;
  apply_pose();
  set_process(true);
}

// Turns the elapsed time into scale and opacity. Halfway through "show", at 0.125 of 0.25 seconds,
// t is 0.5, the scale 0.9 and the alpha 0.5. "selected" rises to 1.1 at its midpoint and falls
// back to 1.0.
void TrainerSelectable::apply_pose() {
  const double length = animation_length(_animation);
  const double t = length > 0 ? std::min(1.0, _time / length) : 1.0;
  double scale = 1.0;
  // Starts from the current alpha because "hovered" sets none and must leave the card's opacity as
  // it is.
  double alpha = modulate().a;
  if (_animation == "show") {
    scale = 0.8 + 0.2 * t;
    alpha = t;
  } else if (_animation == "hide") {
    scale = 1.0 - 0.1 * t;
    alpha = 1.0 - t;
  } else if (_animation == "selected") {
    scale = 1.0 + 0.1 * (t < 0.5 ? t * 2 : (1.0 - t) * 2);
    alpha = 1.0;
  } else if (_animation == "hovered") {
    scale = 1.0 + 0.04 * (t < 0.5 ? t * 2 : (1.0 - t) * 2);
  }
  set_scale({scale, scale});
  Color m = modulate();
  m.a = alpha;
  set_modulate(m);
}

void TrainerSelectable::process(double delta) {
  if (_animation.empty()) {
    set_process(false);
    return;
  }
  _time += delta;
  apply_pose();
  // The last pose is applied before the name is cleared and stays afterwards: a card that played
  // "hide" remains at scale 0.9 and alpha 0.
  if (_time >= animation_length(_animation)) {
    _animation.clear();
    set_process(false);
  }
}

Task<> TrainerSelectable::await_animation() {
  co_await owned_by(_alive);
  NodeRef<TrainerSelectable> self(this);
  // The reference is tested again after every wait because the card can be freed in between. A
  // card outside the tree has no frames to wait for, so the task ends early.
  while (self && self->is_animating()) {
    SceneTree* t = self->tree();
    if (!t) co_return;
    co_await wait_frames(*t, 1);
  }
}

void TrainerSelectable::draw_control(Canvas& canvas) {
  draw_art_frame(canvas, FRAME_TEXTURE, Rect2{{}, size()}, 6, "trainer card");
}

// ---- TrainerChoicePopup ----

const NodeClass& TrainerChoicePopup::static_class() {
  static const NodeClass cls = NodeClass::define<TrainerChoicePopup>("TrainerChoicePopup", [](NodeClass&) {});
  return cls;
}

TrainerChoicePopup::TrainerChoicePopup(int card_count) {
  set_name("TrainerChoicePopup");
  set_anchors_and_offsets_preset(LayoutPreset::FULL_RECT);
  set_focus_scope(true);
  set_mouse_filter(MouseFilter::IGNORE);
  _backdrop = make_child<ColorRect>();
  _backdrop->set_name("Backdrop");
  _backdrop->set_color(Color{0.03, 0.03, 0.06, 1});
  _backdrop->set_anchors_and_offsets_preset(LayoutPreset::FULL_RECT);
  _backdrop->set_modulate(Color{1, 1, 1, 0});
  _row = make_child<HBoxContainer>();
  _row->set_name("Cards");
  _row->add_theme_constant_override("separation", 12);
  // At least three cards are built, even for a smaller request. They are made once, hidden and
  // disabled, and show_next_card() reveals them later.
  const int count = std::max(3, card_count);
  // The 12 must match the separation set above. Three cards span three widths plus two gaps, 24 in
  // all, and half of that total is taken from 320 to centre the row there.
  const double row_width = count * TrainerSelectable::WIDTH + (count - 1) * 12.0;
  _row->set_position({320 - row_width / 2, 70});
  for (int i = 0; i < count; ++i) {
    auto* card = _row->make_child<TrainerSelectable>("Card" + std::to_string(i));
    card->set_visible(false);
    card->disable();
    _cards.push_back(card);
  }
  _dialogue = make_child<DialogueBox>();
  _dialogue->set_position({170, 8});
  _hide_button = make_child<AutoShrinkButton>();
  _hide_button->set_name("HideUIButton");
  _hide_button->set_texture_normal("art/ui/themes/button.png");
  _hide_button->set_ignore_texture_size(true);
  // Tall enough for a CJK font's line, which runs a pixel taller than the Latin one.
  _hide_button->set_rect({{560, 328}, {72, 24}});
  _hide_button->set_focus_mode(FocusMode::NONE);
  _hide_button->set_visible(false);
  NodeRef<TrainerChoicePopup> self(this);
  _hide_button->pressed.connect([self] {
    if (self) self->toggle_ui();
  });
  if (AudioManager* audio = AudioManager::find()) _hover_sfx = audio->sound_effect("audio/sfx/ui_hover.json");
}

TrainerChoicePopup::~TrainerChoicePopup() = default;

bool TrainerChoicePopup::using_controller() const { return controller_in_use(); }

void TrainerChoicePopup::on_enter_tree() {
  Control::on_enter_tree();
  NodeRef<TrainerChoicePopup> self(this);
  if (Gui* g = gui()) {
    // This handler holds a bare this, so the disconnect in on_exit_tree() is what keeps it from
    // being called after the popup is gone.
    _input = g->add_input_handler(this, [this](const InputEvent& e) { return handle_input(e); });
    _connections += g->focus_changed.connect([self](Control* focused) {
      // The hover sound plays only for focus moved inside this popup while a controller is in use;
      // pointer use and focus elsewhere stay silent.
      if (!self || !focused || !controller_in_use() || !self->is_ancestor_of(focused)) return;
      if (AudioManager* audio = AudioManager::find()) audio->play(self->_hover_sfx);
    });
  }
  if (InputManager* input = InputManager::find()) {
    _connections += input->changed.connect([self](bool controller) {
      if (!self) return;
      if (controller) {
        self->start_controller_navigation();
      } else {
        // Going back to the pointer removes the rings only; the cards keep their focus mode.
        for (TrainerSelectable* card : self->_cards) card->clear_focus_visual();
      }
    });
  }
  set_process(true);
}

void TrainerChoicePopup::on_exit_tree() {
  _input.disconnect();
  _connections.clear();
  Control::on_exit_tree();
}

// Starts the sequence and resumes the caller once the cards can be picked, not once one has been;
// the choice itself arrives through trainer_chosen. Nothing here sets the phase back to IDLE, so a
// second call returns without effect.
Task<> TrainerChoicePopup::open(std::vector<TrainerRef> trainers) {
  co_await owned_by(_alive);
  // Null entries go first so that card and trainer indexes match: from A, null, B the second card
  // shows B.
  trainers.erase(std::remove(trainers.begin(), trainers.end(), nullptr), trainers.end());
  if (trainers.empty() || _phase != Phase::IDLE) co_return;
  _trainers = std::move(trainers);
  _phase = Phase::FADE_IN;
  _time = 0;
  NodeRef<TrainerChoicePopup> self(this);
  while (self && !self->_ready && !self->_picked) {
    SceneTree* t = self->tree();
    if (!t) co_return;
    co_await wait_frames(*t, 1);
  }
}

// Needs _next_card to be below both the card count and the trainer count, which its callers in
// process() ensure. The card stays disabled while it appears, so that all of them become
// selectable together.
void TrainerChoicePopup::show_next_card() {
  const size_t i = _next_card++;
  TrainerSelectable* card = _cards[i];
  card->set_visible(true);
  card->disable();
  NodeRef<TrainerChoicePopup> self(this);
  _card_connections += card->selected.connect([self, i] {
    if (self) self->pick(i);
  });
  card->refresh(_trainers[i]);
  card->play_show_animation();
}

// Advances the phases by one step per tick at most. They share _time, which is set to 0 where a
// new timed phase begins.
void TrainerChoicePopup::process(double delta) {
  _time += delta;
  const size_t shown = std::min(_cards.size(), _trainers.size());
  switch (_phase) {
    case Phase::IDLE:
    case Phase::READY:
    case Phase::DONE:
      break;
    case Phase::FADE_IN: {
      const double t = std::min(1.0, _time / FADE_DURATION);
      _backdrop->set_modulate(Color{1, 1, 1, BG_ALPHA * t});
      if (t >= 1.0) {
        _phase = Phase::PAUSE;
        _time = 0;
      }
      break;
    }
    case Phase::PAUSE:
      if (_time >= PAUSE_AFTER_FADE) {
        _dialogue->display_text(tr("dialogue.select_trainer_mask"));
        // With two trainers and three cards, card 2 has nothing to show and stays hidden.
        for (size_t i = shown; i < _cards.size(); ++i) _cards[i]->set_visible(false);
        _phase = Phase::CARDS;
        _time = 0;
        // Index 0 is valid here: open() refuses an empty list and the constructor builds at least
        // three cards.
        show_next_card();
      }
      break;
    case Phase::CARDS:
      if (_next_card >= shown) {
        _phase = Phase::LAST_CARD;
      } else if (_time >= CARD_INTERVAL) {
        // Subtracting keeps the overshoot: with an interval of 0.1, a time of 0.13 leaves 0.03, so
        // one slow frame does not delay the cards after it.
        _time -= CARD_INTERVAL;
        show_next_card();
      }
      break;
    case Phase::LAST_CARD:
      // The last card starts last, so its animation is the one to wait for. shown is at least 1
      // here, so the index does not wrap around.
      if (!_cards[shown - 1]->is_animating()) {
        for (size_t i = 0; i < shown; ++i) _cards[i]->enable();
        _hide_button->set_label_text_key("ui.hide.button");
        _hide_button->set_visible(true);
        _ready = true;
        _phase = Phase::READY;
        if (using_controller()) start_controller_navigation();
      }
      break;
    case Phase::HOLD:
      // The hold gives the selected and hide animations started by pick() time to play before
      // everything fades.
      if (_time >= PICK_HOLD) {
        _phase = Phase::FADE_OUT;
        _time = 0;
      }
      break;
    case Phase::FADE_OUT: {
      const double t = std::min(1.0, _time / FADE_DURATION);
      const double a = 1.0 - t;
      _backdrop->set_modulate(Color{1, 1, 1, BG_ALPHA * a});
      for (TrainerSelectable* card : _cards) {
        Color m = card->modulate();
        // Taking the smaller alpha keeps cards that are already hidden from coming back: at a
        // quarter of the fade the picked card drops to 0.75 while a card at 0 stays there.
        m.a = std::min(m.a, a);
        card->set_modulate(m);
      }
      if (t >= 1.0) {
        _phase = Phase::DONE;
        const std::string id = _chosen < _trainers.size() && _trainers[_chosen] ? _trainers[_chosen]->id : "";
        // A listener may destroy the popup during the emit, so self is tested before queue_free()
        // and the function returns without touching a member.
        NodeRef<TrainerChoicePopup> self(this);
        trainer_chosen.emit(id);
        if (self) queue_free();
        return;
      }
      break;
    }
  }
  // Brings the controller focus back each tick if it was lost or moved outside the popup, as long
  // as a pick is still possible and the cards are shown.
  if (_ready && !_picked && _ui_shown && using_controller()) {
    Gui* g = gui();
    Control* focused = g ? g->focus_owner() : nullptr;
    if (!focused || !is_ancestor_of(focused)) start_controller_navigation();
  }
}

// Makes the visible cards focusable and focuses the first one, unless the focus is already inside
// the popup. That exception lets it be called repeatedly without pulling the player back to the
// first card.
void TrainerChoicePopup::start_controller_navigation() {
  if (!_ready || _picked) return;
  TrainerSelectable* first = nullptr;
  for (TrainerSelectable* card : _cards) {
    if (!card->visible()) continue;
    card->set_focus_navigable(true);
    if (!first) first = card;
  }
  Gui* g = gui();
  Control* focused = g ? g->focus_owner() : nullptr;
  if (first && (!focused || !is_ancestor_of(focused))) first->grab_focus_for_controller();
}

// Hides or restores the backdrop, cards and dialogue. The toggle button is not among them, so it
// remains available to bring them back.
void TrainerChoicePopup::toggle_ui() {
  _ui_shown = !_ui_shown;
  _backdrop->set_visible(_ui_shown);
  _row->set_visible(_ui_shown);
  _dialogue->set_visible(_ui_shown);
  _hide_button->set_label_text_key(_ui_shown ? "ui.hide.button" : "ui.show.button");
  ui_visibility_toggled.emit(_ui_shown);
  if (_ui_shown && using_controller()) start_controller_navigation();
}

bool TrainerChoicePopup::handle_input(const InputEvent& event) {
  // The toggle button is visible only from the ready phase until a pick, so its visibility also
  // limits when the controller shortcut works.
  if (!_hide_button->visible() || !is_visible_in_tree()) return false;
  const InputManager* input = InputManager::find();
  if (input && input->is_face_button_pressed(event, InputManager::FaceButton::X)) {
    toggle_ui();
    return true;
  }
  return false;
}

// The first valid pick wins; later ones and indexes without a trainer are ignored. All cards are
// disabled before the animations start, and the id is emitted only at the end of the fade-out.
void TrainerChoicePopup::pick(size_t index) {
  if (_picked || index >= _trainers.size()) return;
  _picked = true;
  _chosen = index;
  _hide_button->set_visible(false);
  for (TrainerSelectable* card : _cards) card->disable();
  for (size_t i = 0; i < _cards.size(); ++i) {
    if (!_cards[i]->visible()) continue;
    if (i == index)
      _cards[i]->play_selected_animation();
    else
      _cards[i]->play_hide_animation();
  }
  _dialogue->hide_text();
  _dialogue->set_visible(false);
  _phase = Phase::HOLD;
  _time = 0;
}

}  // namespace kelvari
