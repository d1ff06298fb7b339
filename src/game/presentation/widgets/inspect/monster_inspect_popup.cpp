/*
 * Shows one creature on a card and redraws it whenever the chosen level or shiny state changes.
 * Opening stores the creature, works out which choices are allowed, draws the card, wires
 * controller focus and starts the show animation. Buttons and shortcut keys both end in the toggle
 * handlers, which update the choice and call draw_preview. Closing drops the creature at once,
 * while process plays out the hide animation and only then makes the popup invisible.
 */
#include "game/presentation/widgets/inspect/monster_inspect_popup.h"

#include <algorithm>

#include "engine/core/services.h"
#include "engine/ui/gui.h"
#include "game/presentation/input/input_manager.h"
#include "game/presentation/input/menu_selector.h"
#include "game/presentation/settings/settings_manager.h"
#include "game/services/signal_bus.h"
#include "game/services/user_services.h"

namespace kelvari {

namespace {

constexpr double LEVEL_BUTTON = 22.0;

void play(const std::shared_ptr<SoundEffect>& sfx) {
  if (sfx) sfx->play();
}

}  // namespace

std::string MonsterInspectPopup::level_texture(int, bool on) {
  // One picture per state; the button draws its digit over it.
  return on ? "art/ui/inspect/level_on.png" : "art/ui/inspect/level_off.png";
}

const NodeClass& MonsterInspectPopup::static_class() {
  static const NodeClass cls = NodeClass::define<MonsterInspectPopup>("MonsterInspectPopup", [](NodeClass&) {});
  return cls;
}

MonsterInspectPopup::MonsterInspectPopup() {
  set_name("MonsterInspectPopup");
  set_anchors_and_offsets_preset(LayoutPreset::FULL_RECT);
  set_focus_scope(true);
  set_mouse_filter(MouseFilter::IGNORE);
  _backdrop = make_child<ColorRect>();
  _backdrop->set_name("Backdrop");
  _backdrop->set_color(Color{0.02, 0.02, 0.05, 0.7});
  _backdrop->set_anchors_and_offsets_preset(LayoutPreset::FULL_RECT);
  _backdrop->set_mouse_filter(MouseFilter::STOP);
  NodeRef<MonsterInspectPopup> self(this);
  // Closes on a left press on the backdrop, in touch mode only; otherwise the hook returns false
  // and the popup stays open.
  _backdrop->add_input_hook([self](const InputEvent& event) {
    if (!self || !self->touch_mode() || !self->is_open()) return false;
    if (!event.is_mouse_button(MouseButton::LEFT) || !event.is_press()) return false;
    self->close();
    return true;
  });

  _card_holder = make_child<Control>();
  _card_holder->set_name("Card");
  _card_holder->set_mouse_filter(MouseFilter::IGNORE);
  const Vec2 card_size{DescriptionBox::WIDTH, CARD_HEIGHT + 70};
  _card_holder->set_anchors_preset(LayoutPreset::CENTER);
  // The left and right offsets set here stay for good; place_rows later replaces only the top and
  // bottom ones, once the card's height is known.
  _card_holder->set_offset(SIDE_LEFT, -card_size.x / 2);
  _card_holder->set_offset(SIDE_RIGHT, card_size.x / 2);
  _card_holder->set_offset(SIDE_TOP, -card_size.y / 2);
  _card_holder->set_offset(SIDE_BOTTOM, card_size.y / 2);
  _card_holder->set_pivot_offset(card_size * 0.5);

  _box = _card_holder->make_child<DescriptionBox>("Description");
  _box->always_show_extras = true;
  _box->suppress_sell_value = true;

  _level_row = _card_holder->make_child<HBoxContainer>();
  _level_row->set_name("Levels");
  _level_row->add_theme_constant_override("separation", 4);
  for (int level = 1; level <= MAX_LEVEL; ++level) {
    auto* button = _level_row->make_child<ArtToggleButton>("Level" + std::to_string(level));
    button->texture_off = level_texture(level, false);
    button->texture_on = level_texture(level, true);
    button->caption = std::to_string(level);
    button->set_custom_minimum_size({LEVEL_BUTTON, LEVEL_BUTTON});
    // The level is captured by value, so each button reports its own number after the loop has
    // moved on.
    button->toggled.connect([self, level](bool on) {
      if (self) self->on_level_toggled(level, on);
    });
    _levels[static_cast<size_t>(level - 1)] = button;
  }

  _shiny_group = _card_holder->make_child<HBoxContainer>();
  _shiny_group->set_name("ShinyGroup");
  _shiny_group->add_theme_constant_override("separation", 4);
  _shiny_button = _shiny_group->make_child<ArtToggleButton>("Shiny");
  _shiny_button->texture_off = SHINY_OFF_TEXTURE;
  _shiny_button->texture_on = SHINY_ON_TEXTURE;
  _shiny_button->texture_disabled = SHINY_DISABLED_TEXTURE;
  _shiny_button->caption = "*";
  _shiny_button->set_custom_minimum_size({LEVEL_BUTTON, LEVEL_BUTTON});
  _shiny_button->toggled.connect([self](bool on) {
    if (self) self->on_shiny_toggled(on);
  });
  auto* shiny_label = _shiny_group->make_child<Label>("ui.inspect.shiny.label");
  shiny_label->set_name("ShinyLabel");
  shiny_label->set_mouse_filter(MouseFilter::IGNORE);

  _back_row = _card_holder->make_child<HBoxContainer>();
  _back_row->set_name("BackRow");
  _back = _back_row->make_child<Button>("ui.inspect.back.button");
  _back->set_name("Back");
  _back->set_custom_minimum_size({80, 24});
  _back->set_focus_mode(FocusMode::ALL);
  _back->pressed.connect([self] {
    if (self) self->close();
  });

  place_rows();
  _ring = make_child<MenuSelector>();
  _ring->hide_selector();
  set_visible(false);
  set_process(true);
}

MonsterInspectPopup::~MonsterInspectPopup() = default;

bool MonsterInspectPopup::using_controller() const {
  const InputManager* input = InputManager::find();
  return input && input->is_using_controller();
}

// Without a settings manager this is false, so the layout with the back button is used.
bool MonsterInspectPopup::touch_mode() const {
  const SettingsManager* settings = SettingsManager::find();
  return settings && settings->is_touch_mode();
}

// Sets the back button's focus mode, which seed_control and wire_neighbours read, so it has to run
// before either of them.
void MonsterInspectPopup::apply_touch_layout() {
  // Touch layouts close by a tap beside the card; there is no back row.
  const bool touch = touch_mode();
  _back_row->set_visible(!touch);
  _back->set_focus_mode(touch ? FocusMode::NONE : FocusMode::ALL);
}

void MonsterInspectPopup::on_enter_tree() {
  Control::on_enter_tree();
  apply_touch_layout();
  // The handler holds a plain pointer to this popup, so on_exit_tree disconnects it.
  if (Gui* g = gui()) _input = g->add_input_handler(this, [this](const InputEvent& e) { return handle_input(e); });
}

void MonsterInspectPopup::on_exit_tree() {
  _input.disconnect();
  Control::on_exit_tree();
}

// False from the moment a close begins, although the popup stays visible until the hide animation
// ends. Input and focus upkeep therefore stop at once.
bool MonsterInspectPopup::is_open() const { return visible() && !_closing && _monster != nullptr; }

void MonsterInspectPopup::open(const MonsterRef& monster) { open_creature(monster, nullptr); }

void MonsterInspectPopup::open(const BattleUnitRef& unit) {
  if (!unit) return;
  // A unit without a source creature opens nothing, because open_creature returns on null.
  open_creature(unit->source_monster, unit);
}

void MonsterInspectPopup::open_creature(const MonsterRef& monster, const BattleUnitRef& unit) {
  if (!monster) return;
  if (SignalBus* bus = SignalBus::find()) bus->inspect_popup_opened.emit();
  _closing = false;
  // Repeated on each open, since touch mode may have changed after the popup entered the tree.
  apply_touch_layout();
  _monster = monster;
  _unit = unit;
  const UserServices* user = services().find<UserServices>();
  const bool reached_4 = user && user->has_reached_level_4();
  // Level 4 is offered once the player has reached it, or when this creature already has it. A
  // level 2 creature of a player who has not gets the buttons 1 to 3.
  _top_level = reached_4 || monster->level >= 4 ? 4 : 3;
  _level = std::clamp(monster->level, 1, _top_level);
  _opened_level = _level;
  _shiny = monster->is_shiny;
  for (int level = 1; level <= MAX_LEVEL; ++level) {
    ArtToggleButton& button = level_button(level);
    const bool shown = level <= _top_level;
    button.set_visible(shown);
    button.set_focus_mode(shown ? FocusMode::ALL : FocusMode::NONE);
    // Set without a signal, so the toggle handler does not redraw while the state is half set;
    // draw_preview runs once further down.
    button.set_pressed_no_signal(shown && level == _level);
  }
  const bool has_shiny_form = monster->data && monster->data->shiny_data;
  // A creature that is shiny itself can be toggled even if the user record has seen no shiny, but
  // a species without shiny data never can.
  _shiny_available = has_shiny_form && (monster->is_shiny || (user && user->has_seen_shiny()));
  _shiny_button->set_pressed_no_signal(monster->is_shiny);
  _shiny_button->set_disabled(!_shiny_available);
  _shiny_button->set_focus_mode(_shiny_available ? FocusMode::ALL : FocusMode::NONE);
  _shiny_group->set_visible(_shiny_available);
  draw_preview();
  // Must follow the lines that set the top level, the opened level and the shiny availability,
  // because the focus paths depend on all three.
  wire_neighbours();
  set_visible(true);
  play(open_sfx);
  _animation = 1;
  _animation_time = 0;
  // Applied at time 0, so the popup starts at scale 0.85 and alpha 0 instead of showing at full
  // size until the next process call.
  apply_animation();
  if (using_controller())
    if (Control* seed = seed_control()) seed->grab_focus();
}

// Picks between the live battle unit and a copy. For a level 2 unit, choosing level 3 draws a
// copy, and going back to 2 draws the unit again, provided the shiny state also matches and the
// unit still exists.
void MonsterInspectPopup::draw_preview() {
  if (!_monster) return;
  // Clamped the same way as in open_creature, so an out-of-range level still matches the initially
  // chosen one.
  const int own_level = std::clamp(_monster->level, 1, _top_level);
  BattleUnitRef unit = _unit.lock();
  if (unit && unit->source_monster && _level == own_level && _shiny == _monster->is_shiny) {
    _preview = nullptr;
    _box->refresh(unit);
    place_rows();
    return;
  }
  MonsterRef copy = _monster->duplicate_deep();
  if (!copy) return;
  // The copy has its own maximum, which can be lower than the chosen level; the button state keeps
  // the choice as made.
  copy->level = std::clamp(_level, 1, copy->get_max_level());
  copy->set_shiny(_shiny);
  // Levels 3 and up of an evolving creature show what it grows into.
  if (copy->ability_instance && copy->ability_instance->is_evolve_family()) copy->ability_instance->on_level_up(*copy);
  // Runs after the level, the shiny form and any evolution are set, so that the recalculation
  // works from the final state.
  copy->_recalculate_all(0.0);
  _preview = copy;
  _box->refresh(copy);
  // The new content may have changed the card's height, so the rows below it have to move along.
  place_rows();
}

void MonsterInspectPopup::place_rows() {
  // Under the card as tall as it came out, the whole kept in the middle of the screen.
  const double below = _box->size().y + 4;
  const Vec2 holder{DescriptionBox::WIDTH, below + 66};
  _card_holder->set_offset(SIDE_TOP, -holder.y / 2);
  _card_holder->set_offset(SIDE_BOTTOM, holder.y / 2);
  _card_holder->set_pivot_offset(holder * 0.5);
  _level_row->set_position({0, below});
  _shiny_group->set_position({DescriptionBox::WIDTH - 90, below});
  // Half of the back button's width of 80 comes off the middle, which centres it under the card.
  _back_row->set_position({DescriptionBox::WIDTH / 2 - 40, below + 30});
}

// Makes the level buttons act as a radio group. Corrections to the buttons are made without
// signals, so they do not call this handler again.
void MonsterInspectPopup::on_level_toggled(int level, bool on) {
  ArtToggleButton& button = level_button(level);
  if (!on) {
    // The chosen level cannot be switched off; another one going off is the radio's own doing.
    if (level == _level) button.set_pressed_no_signal(true);
    return;
  }
  _level = level;
  // Going up to the top level is enough, because opening released the hidden buttons above it.
  for (int other = 1; other <= _top_level; ++other)
    if (other != level) level_button(other).set_pressed_no_signal(false);
  draw_preview();
}

void MonsterInspectPopup::on_shiny_toggled(bool on) {
  _shiny = on;
  draw_preview();
}

// Prefers the back button, then the shiny toggle, then the chosen level. In touch mode the back
// button cannot take focus, so one of the other two is used.
Control* MonsterInspectPopup::seed_control() const {
  if (_back->focus_mode() != FocusMode::NONE && _back->is_visible_in_tree()) return _back;
  if (_shiny_button->focus_mode() != FocusMode::NONE && _shiny_available) return _shiny_button;
  return &level_button(std::clamp(_level, 1, MAX_LEVEL));
}

// Fixes where focus goes in each direction: levels, then shiny, then back, skipping whatever is
// unavailable. A path of "." points at the control itself, so focus stays put at the edges. With a
// top level of 3, right from button 3 goes nowhere.
void MonsterInspectPopup::wire_neighbours() {
  const bool back_focusable = _back->focus_mode() != FocusMode::NONE;
  const std::string self = ".";
  // Moving up into the level row lands on the level the popup opened with; toggling does not
  // rewire the paths.
  Control* opened = &level_button(_opened_level);
  for (int level = 1; level <= MAX_LEVEL; ++level) {
    ArtToggleButton& button = level_button(level);
    button.set_focus_neighbor(SIDE_LEFT, level == 1 ? self : button.path_to(&level_button(level - 1)));
    button.set_focus_neighbor(SIDE_RIGHT, level >= _top_level ? self : button.path_to(&level_button(level + 1)));
    button.set_focus_neighbor(SIDE_TOP, self);
    Control* down = _shiny_available ? static_cast<Control*>(_shiny_button) : back_focusable ? _back : nullptr;
    button.set_focus_neighbor(SIDE_BOTTOM, down ? button.path_to(down) : self);
  }
  _shiny_button->set_focus_neighbor(SIDE_LEFT, self);
  _shiny_button->set_focus_neighbor(SIDE_RIGHT, self);
  _shiny_button->set_focus_neighbor(SIDE_TOP, _shiny_button->path_to(opened));
  _shiny_button->set_focus_neighbor(SIDE_BOTTOM, back_focusable ? _shiny_button->path_to(_back) : self);
  _back->set_focus_neighbor(SIDE_LEFT, self);
  _back->set_focus_neighbor(SIDE_RIGHT, self);
  _back->set_focus_neighbor(SIDE_TOP, _back->path_to(_shiny_available ? static_cast<Control*>(_shiny_button) : opened));
  _back->set_focus_neighbor(SIDE_BOTTOM, self);
}

void MonsterInspectPopup::close() {
  // A second call during the hide animation ends here, so the sound and the signal do not repeat.
  if (!is_open()) return;
  _closing = true;
  play(close_sfx);
  _animation = -1;
  _animation_time = 0;
  _ring->hide_selector();
  // The references go now, but the card keeps its last drawn content while it fades, as nothing
  // refreshes it.
  _monster = nullptr;
  _unit.reset();
  _preview = nullptr;
  // Emitted last, so a listener already finds is_open false and the creature cleared.
  close_requested.emit();
}

bool MonsterInspectPopup::handle_input(const InputEvent& event) {
  if (!is_open()) return false;
  Gui* g = gui();
  if (!g) return false;
  const ActionMap& actions = g->actions();
  const InputManager* input = InputManager::find();
  auto face = [&](InputManager::FaceButton button) { return input && input->is_face_button_pressed(event, button); };
  if (actions.is_action_pressed(event, "ui_cancel")) {
    close();
    return true;
  }
  if (actions.is_action_pressed(event, "inc_dex_level") || face(InputManager::FaceButton::X)) {
    // Wraps around at the top: with a top level of 3 the steps are 1, 2, 3, 1.
    const int next = _level >= _top_level ? 1 : _level + 1;
    // Pressed with its signal, unlike the silent corrections elsewhere, so on_level_toggled does
    // the rest as for a click.
    level_button(next).set_pressed(true);
    return true;
  }
  if (actions.is_action_pressed(event, "toggle_dex_shiny") || face(InputManager::FaceButton::Y)) {
    if (!_shiny_button->disabled()) _shiny_button->set_pressed(!_shiny_button->is_pressed());
    // The event counts as handled even when the toggle is disabled.
    return true;
  }
  if (event.type == InputEventType::PAD_BUTTON && event.pressed &&
      event.button == static_cast<int>(PadButton::RIGHT_SHOULDER)) {
    // With a single stage there is nothing to swap, and the event is left for others.
    if (_box->reference_stage_count() > 1) {
      _box->swap_stage_to_front();
      return true;
    }
  }
  return false;
}

void MonsterInspectPopup::upkeep_focus() {
  if (!is_open() || !using_controller()) {
    _ring->hide_selector();
    return;
  }
  Gui* g = gui();
  if (!g) return;
  Control* focused = g->focus_owner();
  // Focus that is missing or outside the popup is brought back to the seed, then read again,
  // because the grab may not have changed the owner.
  if (!focused || !is_ancestor_of(focused)) {
    if (Control* seed = seed_control()) seed->grab_focus();
    focused = g->focus_owner();
  }
  if (!focused || !focused->is_visible_in_tree()) {
    _ring->hide_selector();
    return;
  }
  _ring->follow(focused);
}

// Maps the elapsed time to t, from 0 hidden to 1 shown, used for both scale and alpha. Halfway
// through showing, 0.075 of 0.15, t is 0.5, the scale 0.925 and the alpha 0.5. With no animation
// running t stays 1.
void MonsterInspectPopup::apply_animation() {
  double t = 1.0;
  if (_animation == 1) t = std::min(1.0, _animation_time / SHOW_DURATION);
  if (_animation == -1) t = 1.0 - std::min(1.0, _animation_time / HIDE_DURATION);
  const double s = HIDDEN_SCALE + (1.0 - HIDDEN_SCALE) * t;
  _card_holder->set_scale({s, s});
  Color m = modulate();
  m.a = t;
  set_modulate(m);
}

void MonsterInspectPopup::process(double delta) {
  if (_animation != 0) {
    _animation_time += delta;
    apply_animation();
    const double duration = _animation == 1 ? SHOW_DURATION : HIDE_DURATION;
    if (_animation_time >= duration) {
      // Hidden before the animation state is cleared, since the apply call below restores full
      // scale and alpha and would flash the card back.
      if (_animation == -1) set_visible(false);
      _animation = 0;
      apply_animation();
    }
  }
  upkeep_focus();
}

}  // namespace kelvari
