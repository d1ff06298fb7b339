/*
 * Shows a trinket reward as a wrapped present, reveals its cards and hands the player's choice to
 * the run. Call refresh first, as it lays out transparent cards, then play_present_animation,
 * which drops the present, waits for it to be opened, shows the cards and switches selection on. A
 * card press or take-all goes through claim, which asks the RoundDriver for the grant; close then
 * fades the row and emits selection_made. A stolen trinket adds a reveal of its own before that
 * close. The steps are coroutines waiting on signals, and the flags _awaiting_present_open,
 * _selection_enabled, _take_one_prompt_up and _stolen_up decide which input counts at each moment.
 */
#include "game/presentation/trinket_select/trinket_select_ui.h"

#include <algorithm>

#include "engine/core/log.h"
#include "engine/core/numbers.h"
#include "engine/core/scheduler.h"
#include "engine/core/translation.h"
#include "engine/scene/animation.h"
#include "engine/scene/node_class.h"
#include "engine/scene/scene_tree.h"
#include "engine/scene/tween.h"
#include "engine/ui/gui.h"
#include "game/database/game_database.h"
#include "game/presentation/audio/audio_manager.h"
#include "game/presentation/input/input_manager.h"
#include "game/presentation/input/menu_selector.h"
#include "game/presentation/input/ui_nav.h"
#include "game/presentation/tutorial/tutorial_flags.h"
#include "game/presentation/widgets/common/hud_widgets.h"
#include "game/presentation/widgets/common/input_modes.h"
#include "game/presentation/widgets/inspect/description_box.h"
#include "game/presentation/widgets/ranked/widget_motion.h"
#include "game/rounds/round_driver.h"
#include "game/run/run_manager.h"
#include "game/services/signal_bus.h"

namespace kelvari {

namespace {

constexpr std::string_view COMPONENT = "TrinketSelectUI";
constexpr double COUNTER_PAD = 3.0;
// The logical screen the view's pieces are laid out on.
constexpr double SCREEN_W = 640.0;
constexpr double SCREEN_H = 360.0;

// A ring a little outside its control, so it reads against the control's own edge.
void ring_around(MenuSelector& ring, const Control& target) {
  // The ring grows by this on all four sides, so its size gains twice as much: a 120 by 28 button
  // gets a 126 by 34 ring starting 3 left of and 3 above it.
  constexpr double OUTSET = 3.0;
  ring.follow(&target);
  const Rect2 r = target.global_rect();
  ring.set_size(r.size + Vec2{2 * OUTSET, 2 * OUTSET});
  ring.set_global_position(r.position - Vec2{OUTSET, OUTSET});
}

// Gives null both when there is no RunManager and when it holds no run, so callers must check. The
// pointer is borrowed from the manager; nothing here keeps it past the call.
RunData* running_run() {
  RunManager* manager = RunManager::find();
  return manager && manager->data() ? manager->data().get() : nullptr;
}

}  // namespace

// ---- TrinketSelectable ----

const NodeClass& TrinketSelectable::static_class() {
  static const NodeClass cls = NodeClass::define<TrinketSelectable>("TrinketSelectable", [](NodeClass&) {});
  return cls;
}

TrinketSelectable::TrinketSelectable() {
  set_name("TrinketSelectable");
  // The card, its text box and the counter badge ignore the mouse, which leaves the button laid
  // over them to take hover and presses for the whole area.
  set_mouse_filter(MouseFilter::IGNORE);
  _card = make_child<DescriptionBox>();
  _card->set_name("DescriptionBox");
  _card->max_size = {CARD_WIDTH, CARD_MAX_HEIGHT};
  _card->set_mouse_filter(MouseFilter::IGNORE);

  // The counter's holder is a small badge in the card's top right corner.
  auto* holder = make_child<NinePatchRect>("DupeCounter");
  holder->set_texture(BADGE_TEXTURE);
  for (Side s : {SIDE_LEFT, SIDE_TOP, SIDE_RIGHT, SIDE_BOTTOM}) holder->set_patch_margin(s, 3);
  holder->set_mouse_filter(MouseFilter::IGNORE);
  _counter = holder;
  dupe_counter_label = holder->make_child<Label>();
  // The name matters: show_stolen_badge duplicates the badge and finds the copied label by it.
  dupe_counter_label->set_name(COUNTER_LABEL);
  // A count, not a key.
  dupe_counter_label->set_auto_translate(false);
  // Dark on the light badge.
  dupe_counter_label->add_theme_color_override("font_color", Color{0.24, 0.14, 0.10, 1});
  dupe_counter_label->set_position({COUNTER_PAD, 0});
  _counter->set_visible(false);

  _button = make_child<BaseButton>("Button");
  // Out of reach of the pad until set_initial_focus wires the cards together and switches the
  // focus mode to ALL.
  _button->set_focus_mode(FocusMode::NONE);
  _ring = make_child<MenuSelector>("Selector");
  _ring->hide_selector();

  _player = make_child<AnimationPlayer>();
  _player->set_name("AnimationPlayer");
  auto show = make_animation(SHOW_LENGTH);
  Track& fade = show->add_value_track(".", "modulate");
  add_key(fade, 0, Color{1, 1, 1, 0});
  add_key(fade, SHOW_LENGTH, Color{1, 1, 1, 1});
  Track& grow = show->add_value_track(".", "scale");
  // BACK easing runs past its target before settling, so the card swells slightly beyond full size
  // before it rests at 1.
  add_key(grow, 0, Vec2{0.9, 0.9}, Trans::BACK, Ease::OUT);
  add_key(grow, SHOW_LENGTH, Vec2{1, 1});
  _player->add_animation("show", show);
  auto hovered = make_animation(HOVER_LENGTH);
  Track& pulse = hovered->add_value_track(".", "scale");
  add_key(pulse, 0, Vec2{1, 1});
  add_key(pulse, HOVER_LENGTH / 2, Vec2{1.04, 1.04});
  // Ends at the scale it began with, so a finished pulse leaves the card at its normal size.
  add_key(pulse, HOVER_LENGTH, Vec2{1, 1});
  _player->add_animation("hovered", hovered);

  // The callbacks hold a node reference and test it, since a signal may arrive once the card is
  // gone.
  NodeRef<TrinketSelectable> self(this);
  _button->pressed.connect([self] {
    if (self) self->selected.emit();
  });
  connect_hover_by_input(*_button, [self](bool on) {
    if (self) self->on_hover(on);
  });
  set_process(true);
}

void TrinketSelectable::refresh(const TrinketRef& trinket) {
  _trinket = trinket;
  RunData* run = running_run();
  _card->refresh(CardData(trinket), "", false, false, run);
  // Without a run the total falls back to 1, and a null trinket asks for tier 0, not unique. The
  // badge shows from 2 upwards, so a total of 1 leaves the card plain.
  const int copies =
      run ? run->get_next_trinket_copy_total(trinket ? trinket->tier : 0, trinket ? trinket->is_unique : false) : 1;
  dupe_counter_label->set_text(format(COUNTER_FORMAT, copies));
  _counter->set_visible(copies > 1);
  fit_to_card();
}

// Must run again whenever the card's text or the count changes, because the button, pivot and
// badge are all placed from the measured sizes. The width is at least CARD_WIDTH; the height
// follows the text.
void TrinketSelectable::fit_to_card() {
  const Vec2 card = _card->get_minimum_size();
  const Vec2 size{std::max(card.x, CARD_WIDTH), card.y};
  set_custom_minimum_size(size);
  set_size(size);
  // Puts the scaling point in the middle, so the show and hovered animations grow the card evenly
  // instead of from its top left corner.
  set_pivot_offset(size / 2);
  _card->set_rect({{}, size});
  _button->set_rect({{}, size});
  const Vec2 label = dupe_counter_label->get_minimum_size();
  dupe_counter_label->set_position({COUNTER_PAD, 1});
  // With a label 14 wide and 10 high the badge is 14 + 6 = 20 wide and 12 high, and starts 24 from
  // the card's right edge, which leaves a 4 pixel margin.
  const Vec2 holder{label.x + 2 * COUNTER_PAD, label.y + 2};
  _counter->set_rect({{size.x - holder.x - 4, 4}, holder});
}

// Hides the card by transparency and stays visible as a node, because play_show_animation restores
// the colour and the mouse but does not touch visibility.
void TrinketSelectable::park_hidden() {
  set_visible(true);
  set_modulate(Color{1, 1, 1, 0});
  _button->set_mouse_filter(MouseFilter::IGNORE);
}

void TrinketSelectable::play_show_animation() {
  set_modulate(Color{1, 1, 1, 1});
  _button->set_mouse_filter(MouseFilter::STOP);
  _player->play_from_start("show");
}

// Builds the badge from a copy of the counter badge, so both share one look, and needs the card
// laid out already since it is placed from the card's rectangle. Calling it again replaces the
// earlier badge.
void TrinketSelectable::show_stolen_badge(const std::string& text) {
  if (Control* old = stolen_badge()) {
    // Taken out at once because queue_free deletes later; otherwise stolen_badge could still find
    // the old one beside the new.
    remove_child(old);
    old->queue_free();
  }
  std::unique_ptr<Node> copy = _counter->duplicate();
  auto* badge = dynamic_cast<Control*>(copy.get());
  if (!badge) return;
  badge->set_name("StolenBadge");
  // Ownership passes to the tree here. The raw badge pointer stays good because the node itself
  // does not move.
  add_child(std::move(copy));
  // The copied label, by its place under the copied holder.
  auto* label = badge->get_node_as<Label>(COUNTER_LABEL);
  if (!label) {
    log_warning(COMPONENT, "the stolen badge has no label to say it");
    return;
  }
  label->set_text(text);
  // The counter may have been hidden when it was copied, so the label and, at the end, the badge
  // are shown explicitly.
  label->set_visible(true);
  const Vec2 text_size = label->get_minimum_size();
  label->set_size(text_size);
  label->set_position({COUNTER_PAD, 1});
  const Vec2 holder{text_size.x + 2 * COUNTER_PAD, text_size.y + 2};
  badge->set_size(holder);
  // The label centred over the card, the badge's top the rise above the card's top.
  const Rect2 card{_card->position(), _card->size()};
  // The label sits COUNTER_PAD inside the badge, so that is taken off to centre the text itself.
  // On a card 150 wide at x 0 with text 40 wide, the label starts at 55 and the badge at 52.
  badge->set_position(
      {card.position.x + (card.size.x - text_size.x) / 2 - COUNTER_PAD, card.position.y - STOLEN_BADGE_RISE});
  badge->set_visible(true);
}

Control* TrinketSelectable::stolen_badge() const { return dynamic_cast<Control*>(find_child("StolenBadge")); }

// Works once set_initial_focus has given the button a focus mode; until then it is NONE.
void TrinketSelectable::grab_option_focus() { _button->grab_focus(); }

void TrinketSelectable::on_hover(bool on) {
  _hovered = on;
  if (!on) {
    _ring->hide_selector();
    return;
  }
  // The pulse also drives the scale and has no colour track, so starting it during the show
  // animation would stop the fade part way and leave the card half transparent.
  if (!_player->is_playing("show")) _player->play_from_start("hovered");
  ring_around(*_ring, *_button);
  // A mouse hover stays silent; the sound goes with moving the focus by pad.
  if (controller_in_use())
    if (AudioManager* audio = AudioManager::find()) audio->play(hover_sfx);
}

void TrinketSelectable::process(double) {
  // The ring keeps to the card while it grows in or moves with its row.
  if (_hovered && _ring->visible()) ring_around(*_ring, *_button);
}

// ---- TrinketSelectUI ----

const NodeClass& TrinketSelectUI::static_class() {
  // Registered by name because the present_drop animation calls request_impact through a method
  // track.
  static const NodeClass cls = NodeClass::define<TrinketSelectUI>(
      "TrinketSelectUI", [](NodeClass& c) { c.method("request_impact", &TrinketSelectUI::request_impact); });
  return cls;
}

TrinketSelectUI::TrinketSelectUI() {
  set_name("TrinketSelectUI");
  build();
}

TrinketSelectUI::~TrinketSelectUI() = default;

// Creates a hidden button with its own ring, handing the ring back through the last argument. Both
// action buttons share one spot, centred as 320 - 60 = 260 on the 640 layout, so take-all must be
// hidden before the stolen confirm shows.
Button* TrinketSelectUI::make_action_button(const std::string& name, const std::string& key, MenuSelector** ring) {
  auto* b = make_child<Button>(key);
  b->set_name(name);
  b->set_custom_minimum_size({120, 28});
  b->set_size({120, 28});
  b->set_position({320 - 60, 300});
  b->set_focus_mode(FocusMode::ALL);
  b->add_to_group("trinket_select_actions");
  auto* r = b->make_child<MenuSelector>("Selector");
  r->hide_selector();
  *ring = r;
  b->set_visible(false);
  return b;
}

// Creates the pieces once, with the whole view hidden; refresh resets them for each reward, and
// only the cards are made anew.
void TrinketSelectUI::build() {
  set_anchors_and_offsets_preset(LayoutPreset::FULL_RECT);
  set_mouse_filter(MouseFilter::IGNORE);
  _dim = make_child<ColorRect>("Dim");
  _dim->set_anchors_and_offsets_preset(LayoutPreset::FULL_RECT);
  _dim->set_color(DIM_CLEAR);
  _dim->set_mouse_filter(MouseFilter::IGNORE);
  // Clear, it would only cost a full-screen fill: it shows for the reveal alone.
  _dim->set_visible(false);

  _row = make_child<HBoxContainer>();
  _row->set_name("CardRow");
  _row->set_alignment(BoxAlignment::CENTER);
  _row->add_theme_constant_override("separation", static_cast<int>(CARD_GAP));
  _row->set_mouse_filter(MouseFilter::IGNORE);
  _row->set_rect({{0, ROW_TOP}, {640, TrinketSelectable::CARD_MAX_HEIGHT}});

  _present = make_child<TextureButton>("OpenPresentButton");
  _present->set_texture_normal(PRESENT_TEXTURE);
  _present->set_ignore_texture_size(true);
  // This is the landing place. The present_drop animation starts it higher, at 80, and brings it
  // down to 140.
  _present->set_rect({{320 - PRESENT_SIZE / 2, 140}, {PRESENT_SIZE, PRESENT_SIZE}});
  _present->set_pivot_offset({PRESENT_SIZE / 2, PRESENT_SIZE / 2});
  // Presses are ignored until play_present_animation has dropped the present and is ready to wait
  // for one.
  _present->set_mouse_filter(MouseFilter::IGNORE);
  _present->set_focus_mode(FocusMode::NONE);
  _present->set_visible(false);
  NodeRef<TrinketSelectUI> self(this);
  _present->pressed.connect([self] {
    if (self) self->open_present();
  });
  _prompt = make_child<Label>(OPEN_PROMPT_KEY);
  _prompt->set_name("OpenPresentPrompt");
  _prompt->set_horizontal_alignment(HAlign::CENTER);
  _prompt->set_rect({{170, 212}, {300, 20}});
  _prompt->set_mouse_filter(MouseFilter::IGNORE);
  // Readable over a busy board as well as the plain backdrop.
  _prompt->add_theme_color_override("font_outline_color", Color{0.05, 0.04, 0.1, 1});
  _prompt->add_theme_constant_override("outline_size", 3);
  _prompt->set_visible(false);

  _take_all = make_action_button("TakeAllButton", TAKE_ALL_KEY, &_take_all_ring);
  _take_all->pressed.connect([self] {
    if (self) self->take_all();
  });
  _take_all->mouse_entered.connect([self] {
    if (self) self->_take_all_hovered = true;
  });
  _take_all->mouse_exited.connect([self] {
    if (self) self->_take_all_hovered = false;
  });
  _take_all->focus_entered.connect([self] {
    // Focus gained while the mouse is in use neither sounds nor changes where refocus_options will
    // return to.
    if (!self || !controller_in_use()) return;
    self->play_hover();
    self->_last_focused_option = NodeRef<Control>(self->_take_all);
  });

  // The stolen trinket's confirm looks and behaves as the take-all button.
  _stolen_confirm = make_action_button("StolenConfirmButton", CONFIRM_KEY, &_stolen_ring);
  focus_stays(*_stolen_confirm);
  _stolen_confirm->pressed.connect([self] {
    if (self) self->confirm_stolen();
  });
  _stolen_confirm->mouse_entered.connect([self] {
    if (self) self->_stolen_hovered = true;
  });
  _stolen_confirm->mouse_exited.connect([self] {
    if (self) self->_stolen_hovered = false;
  });
  _stolen_confirm->focus_entered.connect([self] {
    if (self && controller_in_use()) self->play_hover();
  });

  _take_one = make_child<QuitPrompt>();
  _take_one->set_name("TakeOnePrompt");
  _take_one->set_message_key(TAKE_ONE_KEY);
  _take_one->set_position({200, 130});
  // Above the cards and the action buttons; the prompt's ring takes 6 so that it draws over the
  // prompt in turn.
  _take_one->set_z_index(5);
  _take_one->confirmed_quit.connect([self] {
    if (self) self->on_take_one_confirmed();
  });
  _take_one->cancel_button->pressed.connect([self] {
    if (self) self->on_take_one_cancelled();
  });
  // Cancel and confirm point at each other, and every other direction points back at the button
  // itself, so the pad cannot wander out of the prompt to the cards behind it.
  _take_one->cancel_button->set_focus_neighbor(SIDE_RIGHT,
                                               _take_one->cancel_button->path_to(_take_one->confirm_button));
  _take_one->confirm_button->set_focus_neighbor(SIDE_LEFT,
                                                _take_one->confirm_button->path_to(_take_one->cancel_button));
  for (Button* b : {_take_one->cancel_button, _take_one->confirm_button})
    for (Side s : {SIDE_TOP, SIDE_BOTTOM}) b->set_focus_neighbor(s, ".");
  _take_one->cancel_button->set_focus_neighbor(SIDE_LEFT, ".");
  _take_one->confirm_button->set_focus_neighbor(SIDE_RIGHT, ".");
  _prompt_ring = make_child<MenuSelector>("PromptSelector");
  _prompt_ring->set_z_index(6);
  _prompt_ring->hide_selector();

  build_animations();
  set_visible(false);
  set_process(true);
}

void TrinketSelectUI::build_animations() {
  _player = make_child<AnimationPlayer>();
  _player->set_name("AnimationPlayer");
  // The starting look of everything the other animations move.
  auto reset = make_animation(0.001);
  add_key(reset.get()->add_value_track("OpenPresentButton", "modulate"), 0, Color{1, 1, 1, 0});
  add_key(reset.get()->add_value_track("OpenPresentButton", "scale"), 0, Vec2{1, 1});
  // Matches the first key of present_drop, so the present does not jump when the drop begins.
  add_key(reset.get()->add_value_track("OpenPresentButton", "position"), 0, Vec2{320 - PRESENT_SIZE / 2, 80});
  add_key(reset.get()->add_value_track("CardRow", "modulate"), 0, Color{1, 1, 1, 1});
  add_key(reset.get()->add_value_track("Dim", "color"), 0, DIM_CLEAR);
  _player->add_animation("RESET", reset);

  auto drop = make_animation(PRESENT_DROP_LENGTH);
  Track& fall = drop->add_value_track("OpenPresentButton", "position");
  add_key(fall, 0, Vec2{320 - PRESENT_SIZE / 2, 80}, Trans::QUAD, Ease::IN);
  // The fall ends at three quarters of the length and the last quarter holds still. The impact
  // call is keyed to the same moment, so change both together.
  add_key(fall, PRESENT_DROP_LENGTH * 0.75, Vec2{320 - PRESENT_SIZE / 2, 140}, Trans::QUAD, Ease::OUT);
  add_key(fall, PRESENT_DROP_LENGTH, Vec2{320 - PRESENT_SIZE / 2, 140});
  Track& appear = drop->add_value_track("OpenPresentButton", "modulate");
  add_key(appear, 0, Color{1, 1, 1, 0});
  add_key(appear, 0.1, Color{1, 1, 1, 1});
  // The present lands with a thump the owner may shake the screen for.
  drop->add_method_track(".").method_keys.push_back({PRESENT_DROP_LENGTH * 0.75, "request_impact", Dict::array()});
  _player->add_animation("present_drop", drop);

  auto open = make_animation(PRESENT_OPEN_LENGTH);
  Track& burst = open->add_value_track("OpenPresentButton", "scale");
  add_key(burst, 0, Vec2{1, 1});
  // A short squash, narrower and taller, before the burst. The fade starts from this same moment,
  // so the squash is seen at full strength.
  add_key(burst, 0.1, Vec2{0.85, 1.15});
  add_key(burst, PRESENT_OPEN_LENGTH, Vec2{1.5, 1.5});
  Track& vanish = open->add_value_track("OpenPresentButton", "modulate");
  add_key(vanish, 0.1, Color{1, 1, 1, 1});
  add_key(vanish, PRESENT_OPEN_LENGTH, Color{1, 1, 1, 0});
  _player->add_animation("present_open", open);

  // Leaves the row fully transparent, so whoever shows cards again must set its colour back, as
  // refresh and play_stolen_reveal do.
  auto hide = make_animation(HIDE_LENGTH);
  Track& fade = hide->add_value_track("CardRow", "modulate");
  add_key(fade, 0, Color{1, 1, 1, 1});
  add_key(fade, HIDE_LENGTH, Color{1, 1, 1, 0});
  _player->add_animation("hide", hide);
}

void TrinketSelectUI::on_enter_tree() {
  Control::on_enter_tree();
  if (Gui* g = gui())
    _input = g->add_input_handler(
        this, [this](const InputEvent& e) { return handle_input(e); }, InputStage::INPUT);
  // Cards copy this sound when add_card makes them, so the view should be in the tree before
  // refresh is called.
  if (AudioManager* audio = AudioManager::find()) _hover_sfx = audio->sound_effect(HOVER_SFX);
  if (SignalBus* bus = SignalBus::find()) {
    NodeRef<TrinketSelectUI> self(this);
    _connections += bus->tutorial_sequence_finished.connect([self] {
      // Gives the pad its place back after a lesson, but not while the present is closed, a choice
      // is being carried out or the prompt holds the focus.
      if (self && self->is_visible_in_tree() && self->_selection_enabled && !self->_take_one_prompt_up)
        self->refocus_options();
    });
  }
}

void TrinketSelectUI::on_exit_tree() {
  _input = {};
  // Also drops the card and focus connections made since entering, so a view put back into the
  // tree needs a new refresh before its cards answer.
  _connections.clear();
  Control::on_exit_tree();
}

void TrinketSelectUI::set_stage(double left, double width) {
  // The pieces keep their places on a screen-wide layout, moved so its middle
  // is the stage's middle.
  set_anchors_and_offsets_preset(LayoutPreset::TOP_LEFT);
  // For left 0 and width 400 the layout moves to 0 + 200 - 320 = -120, putting its middle at 200.
  // The dim then starts at 120 inside it, which is 0 on the screen, and covers just the stage.
  set_rect({{left + width / 2 - SCREEN_W / 2, 0}, {SCREEN_W, SCREEN_H}});
  _dim->set_anchors_and_offsets_preset(LayoutPreset::TOP_LEFT);
  _dim->set_rect({{SCREEN_W / 2 - width / 2, 0}, {width, SCREEN_H}});
  // The cards keep their designed width: on a narrow stage the gaps give way first.
  constexpr int MOST_CARDS = 3;
  constexpr double LEAST_GAP = 4.0;
  // Three cards have two gaps, so 30 pixels left over give 15 each. When the cards do not fit the
  // result is negative and the clamp holds the gap at 4.
  const double room = (width - MOST_CARDS * TrinketSelectable::CARD_WIDTH) / (MOST_CARDS - 1);
  _row->add_theme_constant_override("separation", static_cast<int>(std::clamp(room, LEAST_GAP, CARD_GAP)));
}

// ---- Rebuilding ----

void TrinketSelectUI::clear_cards() {
  // Cards leave the row at once, so new ones are not laid out beside them, while their deletion
  // waits for queue_free.
  for (TrinketSelectable* c : _cards) {
    _row->remove_child(c);
    c->queue_free();
  }
  _cards.clear();
}

void TrinketSelectUI::add_card(const TrinketRef& trinket, int index) {
  auto* card = _row->make_child<TrinketSelectable>();
  card->set_name("TrinketCard" + std::to_string(index + 1));
  // The first reward's lesson lights the cards.
  card->add_to_group(std::string(TutorialFlags::TRINKET_SPOTLIGHT_GROUP));
  card->hover_sfx = _hover_sfx;
  card->refresh(trinket);
  card->park_hidden();
  _cards.push_back(card);
}

// Starts a reward from a clean state whatever the last one left behind. Null options are dropped
// first, so a card's place in _cards matches its trinket in _active_options.
void TrinketSelectUI::refresh(const std::vector<TrinketRef>& options) {
  clear_cards();
  _active_options.clear();
  for (const TrinketRef& t : options)
    if (t) _active_options.push_back(t);
  _selection_enabled = false;
  _stolen_up = false;
  _focus_wired = false;
  _last_focused_option = {};
  const RunData* run = running_run();
  // Needs both the reward's flag and a real choice: two options with the flag offer it, a single
  // option does not.
  _take_all_offered = run && dict_bool(run->pending_reward, "take_all", false) && _active_options.size() > 1;
  _take_all->set_visible(false);
  _take_all_ring->hide_selector();
  dismiss_take_one_prompt();
  _take_one->set_visible(false);
  _take_all->set_focus_mode(FocusMode::ALL);
  _stolen_confirm->set_visible(false);
  _stolen_ring->hide_selector();
  // A stolen reveal left the stage dark; the next reward opens on a clear one.
  _dim->set_color(DIM_CLEAR);
  _dim->set_visible(false);
  _row->set_modulate(Color{1, 1, 1, 1});
  NodeRef<TrinketSelectUI> self(this);
  for (size_t i = 0; i < _active_options.size(); ++i) {
    // Each card's callback carries its own index, which choose and commit pass on to the driver.
    const int index = static_cast<int>(i);
    add_card(_active_options[i], index);
    _connections += _cards.back()->selected.connect([self, index] {
      if (self) self->choose(index);
    });
  }
  _row->set_visible(true);
  set_visible(true);
}

void TrinketSelectUI::refresh_ids(const std::vector<std::string>& ids) {
  const GameDatabase* db = GameDatabase::find();
  std::vector<TrinketRef> options;
  // Ids the database does not know are left out, and with no database the list is empty.
  for (const std::string& id : ids)
    if (TrinketRef t = db ? db->get_trinket_by_id(id) : nullptr) options.push_back(t);
  refresh(options);
}

// ---- The present ----

Task<> TrinketSelectUI::play_present_animation() {
  co_await owned_by(_alive);
  _player->play_from_start("RESET");
  // Applies the RESET values right away. After an earlier reward the present is still enlarged and
  // transparent from present_open, and must be back at its start before it is shown.
  _player->advance(0.0);
  _present->set_visible(true);
  co_await play_and_wait(*_player, "present_drop");
  _prompt->set_visible(true);
  _present->set_mouse_filter(MouseFilter::STOP);
  // Set just before the wait, so a press during the drop is ignored instead of being emitted with
  // nobody listening.
  _awaiting_present_open = true;
  co_await _present_pressed.next();
  _awaiting_present_open = false;
  _present->set_mouse_filter(MouseFilter::IGNORE);
  _prompt->set_visible(false);
  co_await play_and_wait(*_player, "present_open");
  _present->set_visible(false);
  for (TrinketSelectable* card : std::vector<TrinketSelectable*>(_cards)) {
    // Cards start CARD_INTERVAL apart, and the wait follows the last one too: with three cards the
    // rest of this method goes on three intervals after the first appeared.
    card->play_show_animation();
    co_await wait_seconds(CARD_INTERVAL);
  }
  // Comes before the focus is set, because set_initial_focus gives take-all the focus when it is
  // offered.
  if (_take_all_offered) _take_all->set_visible(true);
  if (controller_in_use()) set_initial_focus();
  // Until this point choose and take_all return without effect, so a card clicked while the others
  // are still appearing does nothing.
  _selection_enabled = true;
  present_opened.emit();
  if (SignalBus* bus = SignalBus::find()) bus->trinket_reward_opened.emit();
}

void TrinketSelectUI::open_present() {
  // A press and a pad event can both arrive for one opening. The first clears the flag, so the
  // signal is sent once.
  if (!_awaiting_present_open) return;
  _awaiting_present_open = false;
  _present_pressed.emit();
}

void TrinketSelectUI::request_impact() {
  if (SignalBus* bus = SignalBus::find()) bus->impact_requested.emit(IMPACT_INTENSITY);
}

// ---- Focus ----

void TrinketSelectUI::set_initial_focus() {
  // Adds a focus connection per card, so it should run once per refresh; _focus_wired lets
  // refocus_options see that it has.
  const size_t n = _cards.size();
  if (n == 0) return;
  _focus_wired = true;
  NodeRef<TrinketSelectUI> self(this);
  for (size_t i = 0; i < n; ++i) {
    BaseButton& b = _cards[i]->get_focus_control();
    b.set_focus_mode(FocusMode::ALL);
    // Left and right wrap around: with three cards, left of card 0 is (0 + 3 - 1) % 3 = 2 and
    // right of card 2 is 0. A single card leads to itself.
    focus_to(b, SIDE_LEFT, _cards[(i + n - 1) % n]->get_focus_control());
    focus_to(b, SIDE_RIGHT, _cards[(i + 1) % n]->get_focus_control());
    if (_take_all_offered)
      focus_to(b, SIDE_BOTTOM, *_take_all);
    else
      b.set_focus_neighbor(SIDE_BOTTOM, ".");
    BaseButton* button = &b;
    _connections += b.focus_entered.connect([self, button] {
      if (self) self->_last_focused_option = NodeRef<Control>(button);
    });
  }
  if (_take_all_offered) {
    focus_stays(*_take_all);
    // Up from take-all goes to the middle card: index 1 of three, and the second one of two.
    focus_to(*_take_all, SIDE_TOP, _cards[n / 2]->get_focus_control());
    _take_all->grab_focus();
  } else {
    _cards.front()->grab_option_focus();
  }
}

// Picks the first that applies: first-time wiring, the stolen confirm, the last focused option if
// still visible, take-all, then the first card. With the mouse in use it leaves the focus alone.
void TrinketSelectUI::refocus_options() {
  if (!controller_in_use()) return;
  // The pad came in after the cards showed: their neighbours are wired first.
  if (!_focus_wired && !_stolen_up && _selection_enabled) {
    set_initial_focus();
    return;
  }
  if (_stolen_up) {
    _stolen_confirm->grab_focus();
    return;
  }
  if (Control* last = _last_focused_option.get(); last && last->is_visible_in_tree()) {
    last->grab_focus();
    return;
  }
  if (_take_all_offered && _take_all->is_visible_in_tree()) {
    _take_all->grab_focus();
    return;
  }
  if (!_cards.empty()) _cards.front()->grab_option_focus();
}

// Switched off while the take-one prompt is up, so the pad cannot land on a card or take-all
// behind it.
void TrinketSelectUI::set_options_focusable(bool on) {
  for (TrinketSelectable* c : _cards) c->get_focus_control().set_focus_mode(on ? FocusMode::ALL : FocusMode::NONE);
  _take_all->set_focus_mode(on ? FocusMode::ALL : FocusMode::NONE);
}

void TrinketSelectUI::play_hover() {
  if (AudioManager* audio = AudioManager::find()) audio->play(_hover_sfx);
}

// ---- Choosing ----

void TrinketSelectUI::choose(int index) {
  // Tested before _selection_enabled, which stays false throughout the reveal; in the other order
  // a press on the stolen card would be dropped.
  if (_stolen_up) {
    // The stolen card itself confirms the reveal.
    confirm_stolen();
    return;
  }
  if (!_selection_enabled) return;
  // Cleared before anything else happens, so a second press cannot start another grant. Cancelling
  // the prompt sets it again.
  _selection_enabled = false;
  if (_take_all_offered) {
    // Taking one when all are on offer is held back here until the prompt is answered; -1 means
    // nothing is waiting.
    _pending_take_one_index = index;
    show_take_one_prompt();
    return;
  }
  commit(index).detach();
}

void TrinketSelectUI::show_take_one_prompt() {
  _take_one_prompt_up = true;
  set_options_focusable(false);
  _take_one->play_show_animation();
  // The pad starts on cancel, so pressing accept twice by accident backs out instead of giving up
  // the other trinkets.
  if (controller_in_use()) _take_one->cancel_button->grab_focus();
}

void TrinketSelectUI::on_take_one_confirmed() {
  // Copied before the field is reset. Selection stays off and the options stay unfocusable, since
  // the commit that follows ends in close.
  const int index = _pending_take_one_index;
  _take_one_prompt_up = false;
  _pending_take_one_index = -1;
  _prompt_ring->hide_selector();
  if (index < 0 || static_cast<size_t>(index) >= _active_options.size()) return;
  commit(index).detach();
}

void TrinketSelectUI::on_take_one_cancelled() {
  // Order matters: this makes the options focusable again, and refocus_options wires the cards
  // only while selection is enabled, so it must come last.
  dismiss_take_one_prompt();
  _selection_enabled = true;
  refocus_options();
}

void TrinketSelectUI::dismiss_take_one_prompt() {
  // Lets refresh call this every time, even when no prompt was up.
  if (!_take_one_prompt_up && _pending_take_one_index < 0) return;
  _take_one_prompt_up = false;
  _pending_take_one_index = -1;
  _prompt_ring->hide_selector();
  set_options_focusable(true);
}

// Writes to stolen on success alone, so callers pass in an empty string and read empty as no
// reveal. Taking all passes index -1 and clears stolen without asking the driver.
bool TrinketSelectUI::claim(int index, bool all, std::string* stolen) {
  // Declared outside the branch because driver may point into it; a driver made here must last
  // until stolen_trinket has been read.
  std::unique_ptr<RoundDriver> own;
  RoundDriver* driver = _driver;
  if (!driver) {
    RunManager* manager = RunManager::find();
    if (!manager || !manager->data()) {
      log_warning(COMPONENT, "no run to grant the trinket to");
      return false;
    }
    own = std::make_unique<RoundDriver>(*manager);
    driver = own.get();
  }
  const DriverResult r = driver->choose_trinket(index, all);
  if (!r.ok()) {
    log_warning(COMPONENT, "the trinket was not granted: " + r.reason);
    return false;
  }
  ++_commits;
  *stolen = all ? std::string() : driver->stolen_trinket();
  return true;
}

Task<> TrinketSelectUI::commit(int index) {
  co_await owned_by(_alive);
  std::string stolen;
  // The grant comes first: whatever happens to the animations after, the run has it once.
  claim(index, false, &stolen);
  // A refused claim also leaves stolen empty, so the view then goes straight to closing and the
  // screen is not left waiting.
  if (!stolen.empty()) co_await play_stolen_reveal(stolen);
  co_await close();
}

void TrinketSelectUI::take_all() {
  if (!_selection_enabled || !_take_all_offered) return;
  _selection_enabled = false;
  commit_all().detach();
}

Task<> TrinketSelectUI::commit_all() {
  co_await owned_by(_alive);
  std::string stolen;
  claim(-1, true, &stolen);
  co_await close();
}

// Listeners hear selection_made after the fade has finished and the view is hidden, so they may
// move on at once. After a stolen reveal the same fade takes out the stolen card.
Task<> TrinketSelectUI::close() {
  co_await owned_by(_alive);
  _take_all->set_visible(false);
  _take_all_ring->hide_selector();
  co_await play_and_wait(*_player, "hide");
  set_visible(false);
  selection_made.emit();
}

// ---- The stolen trinket ----

Task<> TrinketSelectUI::play_stolen_reveal(std::string stolen_id) {
  co_await owned_by(_alive);
  const GameDatabase* db = GameDatabase::find();
  const TrinketRef stolen = db ? db->get_trinket_by_id(stolen_id) : nullptr;
  if (!stolen) {
    // Granted already; there is just nothing to show for it.
    log_warning(COMPONENT, "the stolen trinket '" + stolen_id + "' is not in the content; no reveal");
    co_return;
  }
  _take_all->set_visible(false);
  _take_all_ring->hide_selector();
  // The offered cards fade out before they are swapped, so the stolen one appears on an empty row.
  co_await play_and_wait(*_player, "hide");
  clear_cards();
  add_card(stolen, 0);
  TrinketSelectable* card = _cards.front();
  // Refreshing the card may have shown the copy count in its corner; here the stolen badge takes
  // its place.
  card->dupe_counter().set_visible(false);
  NodeRef<TrinketSelectUI> self(this);
  // Unlike refresh, add_card connects nothing, so the press is wired here. The index is unused, as
  // choose turns to confirm_stolen while the reveal is up.
  _connections += card->selected.connect([self] {
    if (self) self->choose(0);
  });
  // The fade left the row transparent, which would hide the new card whatever its own colour.
  _row->set_modulate(Color{1, 1, 1, 1});
  _row->set_visible(true);
  auto tween = create_tween();
  // Shown while its colour is still clear, so the tween darkens the stage gradually; refresh
  // clears it again for the next reward.
  _dim->set_visible(true);
  tween->tween_property(_dim, "color", STOLEN_DIM, DIM_SECONDS);
  co_await tween->wait();
  card->play_show_animation();
  card->show_stolen_badge(tr(STOLEN_KEY));
  stolen_revealed.emit();
  co_await wait_seconds(STOLEN_CONFIRM_DELAY);
  _stolen_confirm->set_visible(true);
  // Set after the delay, so presses made while the card is still arriving do not skip the reveal.
  _stolen_up = true;
  if (controller_in_use()) _stolen_confirm->grab_focus();
  co_await _stolen_confirmed.next();
  _stolen_confirm->set_visible(false);
  _stolen_ring->hide_selector();
}

void TrinketSelectUI::confirm_stolen() {
  // The card, the button and the pad all end up here; clearing the flag first means the waiting
  // reveal is released once.
  if (!_stolen_up) return;
  _stolen_up = false;
  _stolen_confirmed.emit();
}

// ---- Input and rings ----

bool TrinketSelectUI::handle_input(const InputEvent& event) {
  if (!is_visible_in_tree()) return false;
  // Any controller event opens the present, not just accept, so the pad needs no focus on it. It
  // is consumed, and does not go on to act elsewhere.
  if (_awaiting_present_open && UiNav::is_controller_event(event)) {
    open_present();
    return true;
  }
  if (!_take_one_prompt_up) return false;
  const Gui* g = gui();
  if (g && g->actions().is_action_pressed(event, "ui_cancel")) {
    // Sent through the button's own signal so that the key and a click on cancel run the same
    // handlers.
    _take_one->cancel_button->pressed.emit();
    return true;
  }
  // The owner's team toggle must not see it while the prompt asks.
  if (InputManager* input = InputManager::find();
      input && input->is_face_button_pressed(event, InputManager::FaceButton::X))
    return true;
  return false;
}

void TrinketSelectUI::process(double) {
  // Rings are placed afresh each frame, which lets them follow the focus without any event. The
  // prompt's ring shows for the pad alone, the action buttons' rings for mouse hover as well.
  const bool pad = controller_in_use();
  const Gui* g = gui();
  const Control* focused = g ? g->focus_owner() : nullptr;
  if (_take_one_prompt_up && pad && (focused == _take_one->cancel_button || focused == _take_one->confirm_button)) {
    ring_around(*_prompt_ring, *focused);
  } else {
    _prompt_ring->hide_selector();
  }
  const auto ring_for = [&](Button* b, MenuSelector* ring, bool hovered) {
    // Visibility is tested first because a button hidden under the mouse may still have its
    // hovered flag set, and its ring must go with it.
    if (b->is_visible_in_tree() && (hovered || (pad && focused == b)))
      ring_around(*ring, *b);
    else
      ring->hide_selector();
  };
  ring_for(_take_all, _take_all_ring, _take_all_hovered);
  ring_for(_stolen_confirm, _stolen_ring, _stolen_hovered);
}

}  // namespace kelvari
