/*
 * Builds one option card from two text areas, a selector frame and an invisible button laid over
 * the whole card. The button takes the mouse and focus input and the card turns it into signals: a
 * press while enabled emits pressed, a right press on a creature option emits inspect_requested.
 * The card starts disabled, and its owner calls refresh() to fill it, then enable() to let the
 * mouse in and set_focus_navigable() to let a controller in. Hover and touch selection share the
 * one selector, with the touch selection outlasting the hover.
 */
#include "game/presentation/event/event_choice_selectable.h"

#include "engine/input/input_event.h"
#include "engine/scene/animation.h"
#include "engine/scene/node_class.h"
#include "game/presentation/audio/audio_manager.h"
#include "game/presentation/board/tooltip_relay.h"
#include "game/presentation/widgets/common/input_modes.h"
#include "game/presentation/widgets/inspect/art_parts.h"
#include "game/presentation/widgets/ranked/widget_motion.h"

namespace kelvari {

namespace {

constexpr double PAD = 10.0;

// Gives an empty card for a null option, for a null creature or trinket, and for a reference of
// another kind. Callers test the result instead of the option.
CardData reference_card(const std::shared_ptr<EventOption>& option) {
  if (!option) return {};
  const EventReference ref = option->get_reference();
  if (const auto* m = std::get_if<std::shared_ptr<MonsterInstance>>(&ref); m && *m) return CardData(*m);
  if (const auto* t = std::get_if<TrinketRef>(&ref); t && *t) return CardData(*t);
  return {};
}

}  // namespace

const NodeClass& EventChoiceSelectable::static_class() {
  static const NodeClass cls = NodeClass::define<EventChoiceSelectable>("EventChoiceSelectable", [](NodeClass&) {});
  return cls;
}

EventChoiceSelectable::EventChoiceSelectable() {
  set_name("EventChoiceSelectable");
  set_custom_minimum_size({WIDTH, HEIGHT});
  set_size({WIDTH, HEIGHT});
  // The pivot sits at the middle, (90, 70), so the scale animations grow the card evenly instead
  // of out of its top left corner.
  set_pivot_offset({WIDTH / 2, HEIGHT / 2});
  set_mouse_filter(MouseFilter::IGNORE);

  // The option's texts come translated, with the colour marks of their numbers.
  _flavor = make_child<RichTextLabel>();
  _flavor->set_name("FlavorLabel");
  _flavor->set_auto_translate(false);
  _flavor->set_autowrap(true);
  // Both texts are 160 wide and 60 high: the flavour runs from y 10 to 70, the effect from 70 to
  // 130, which leaves a margin of 10 at the card's top and bottom.
  _flavor->set_rect({{PAD, PAD}, {WIDTH - 2 * PAD, HEIGHT * 0.5 - PAD}});
  _flavor->set_mouse_filter(MouseFilter::IGNORE);
  _effect = make_child<RichTextLabel>();
  _effect->set_name("EffectLabel");
  _effect->set_auto_translate(false);
  _effect->set_autowrap(true);
  _effect->set_rect({{PAD, HEIGHT * 0.5}, {WIDTH - 2 * PAD, HEIGHT * 0.5 - PAD}});
  _effect->set_mouse_filter(MouseFilter::IGNORE);

  _selector = make_child<Control>();
  _selector->set_name("Selector");
  // Reaches 3 past each edge, 186 by 146 in all, so the selector shows around the card's own
  // frame.
  _selector->set_rect({{-3, -3}, {WIDTH + 6, HEIGHT + 6}});
  _selector->set_mouse_filter(MouseFilter::IGNORE);
  Control* selector = _selector;
  _selector->draw_fn = [selector](Canvas& canvas) {
    draw_art_frame(canvas, SELECTOR_TEXTURE, Rect2{{}, selector->size()}, 6, "", Color{1, 1, 1, 1});
  };
  _selector->set_visible(false);

  _button = make_child<BaseButton>("Button");
  _button->set_rect({{}, {WIDTH, HEIGHT}});
  _button->set_focus_mode(FocusMode::NONE);
  _button->set_mouse_filter(MouseFilter::IGNORE);
  NodeRef<EventChoiceSelectable> self(this);
  _button->pressed.connect([self] {
    // Focus is granted separately from enable(), so a press is passed on only while _enabled
    // holds. The NodeRef covers a card that is already gone.
    if (self && self->_enabled) self->pressed.emit();
  });
  _button->gui_event.connect([self](const InputEvent& e) {
    if (self) self->on_button_input(e);
  });
  connect_hover_by_input(*_button, [self](bool on) {
    if (self) self->on_hover(on);
  });
  build_animations();
}

void EventChoiceSelectable::build_animations() {
  _player = make_child<AnimationPlayer>();
  _player->set_name("AnimationPlayer");
  auto show = make_animation(SHOW_LENGTH);
  Track& in = show->add_value_track(".", "modulate");
  add_key(in, 0, Color{1, 1, 1, 0});
  add_key(in, SHOW_LENGTH, Color{1, 1, 1, 1});
  Track& grow = show->add_value_track(".", "scale");
  add_key(grow, 0, Vec2{0.85, 0.85}, Trans::BACK, Ease::OUT);
  add_key(grow, SHOW_LENGTH, Vec2{1, 1});
  _player->add_animation("show", show);
  auto hide = make_animation(HIDE_LENGTH);
  Track& out = hide->add_value_track(".", "modulate");
  add_key(out, 0, Color{1, 1, 1, 1});
  add_key(out, HIDE_LENGTH, Color{1, 1, 1, 0});
  _player->add_animation("hide", hide);
  auto chosen = make_animation(PRESSED_LENGTH);
  Track& pop = chosen->add_value_track(".", "scale");
  add_key(pop, 0, Vec2{1, 1});
  add_key(pop, PRESSED_LENGTH / 3, Vec2{1.1, 1.1});
  // Ends at 1.05, not 1, so the chosen card stays a little larger. The peak of 1.1 comes after a
  // third of the length, at 0.1 seconds.
  add_key(pop, PRESSED_LENGTH, Vec2{1.05, 1.05});
  _player->add_animation("pressed", chosen);
  auto selected = make_animation(SELECTED_LENGTH);
  Track& nudge = selected->add_value_track(".", "scale");
  add_key(nudge, 0, Vec2{1, 1});
  add_key(nudge, SELECTED_LENGTH / 2, Vec2{1.04, 1.04});
  add_key(nudge, SELECTED_LENGTH, Vec2{1, 1});
  _player->add_animation("selected", selected);
}

void EventChoiceSelectable::on_enter_tree() {
  Control::on_enter_tree();
  if (AudioManager* audio = AudioManager::find()) {
    // An effect that is already held is kept when the card enters the tree again.
    if (!_hover_sfx) _hover_sfx = audio->sound_effect(HOVER_SFX);
    if (!_show_sfx) _show_sfx = audio->sound_effect(SHOW_SFX);
  }
}

void EventChoiceSelectable::refresh(const std::shared_ptr<EventOption>& option) {
  _option = option;
  // A null option empties both texts.
  _flavor->set_text(option ? "[center]" + option->flavor_description() + "[/center]" : "");
  _effect->set_text(option ? "[center][color=#fcd96b]" + option->effect_description() + "[/color][/center]" : "");
}

void EventChoiceSelectable::play_show_animation() {
  _player->play_from_start("show");
  if (AudioManager* audio = AudioManager::find()) audio->play(_show_sfx);
}

void EventChoiceSelectable::play_hide_animation() { _player->play_from_start("hide"); }

void EventChoiceSelectable::play_chosen_animation() { _player->play_from_start("pressed"); }

// The owner calls this on every card when the selection moves, so the animation plays just for the
// card that gains it.
void EventChoiceSelectable::set_touch_selected(bool active) {
  _touch_selected = active;
  _selector->set_visible(active);
  if (active) _player->play_from_start("selected");
}

void EventChoiceSelectable::enable() {
  _enabled = true;
  _button->set_mouse_filter(MouseFilter::STOP);
}

// Undoes enable() and also takes the focus away, so a controller can't stay on a dead card.
// enable() does not give the focus mode back; set_focus_navigable() has to be called for that.
void EventChoiceSelectable::disable() {
  _enabled = false;
  _button->set_mouse_filter(MouseFilter::IGNORE);
  _button->set_focus_mode(FocusMode::NONE);
  if (_button->has_focus()) _button->release_focus();
}

void EventChoiceSelectable::set_focus_navigable(bool on) {
  _button->set_focus_mode(on ? FocusMode::ALL : FocusMode::NONE);
}

void EventChoiceSelectable::grab_focus_for_controller() { _button->grab_focus(); }

void EventChoiceSelectable::clear_focus_visual() {
  // A touch selection keeps its selector, because the player still has to see which card the
  // confirm button will take.
  if (!_touch_selected) _selector->set_visible(false);
  if (TooltipManager* tips = TooltipManager::find()) tips->hide_tooltip();
}

void EventChoiceSelectable::on_hover(bool on) {
  TooltipManager* tips = TooltipManager::find();
  // With touch alone the hover still brings up the tooltip, but the selector, the nudge and the
  // sound are left out, since there the selector marks a tapped card.
  const bool touch_only = touch_mode() && !controller_in_use();
  if (on) {
    if (const CardData card = reference_card(_option); card && tips) tips->show_tooltip(card);
    if (touch_only) return;
    _selector->set_visible(true);
    _player->play_from_start("selected");
    if (AudioManager* audio = AudioManager::find()) audio->play(_hover_sfx);
    return;
  }
  if (tips) tips->hide_tooltip_on_unhover();
  if (touch_only) return;
  if (!_touch_selected) _selector->set_visible(false);
}

void EventChoiceSelectable::on_button_input(const InputEvent& event) {
  if (event.type != InputEventType::MOUSE_BUTTON || !event.pressed ||
      event.button != static_cast<int>(MouseButton::RIGHT))
    return;
  const CardData card = reference_card(_option);
  // A trinket option yields a card without a creature, so a right press on it does nothing.
  if (card.monster()) inspect_requested.emit(card.monster());
}

void EventChoiceSelectable::draw_control(Canvas& canvas) {
  draw_art_frame(canvas, FRAME_TEXTURE, Rect2{{}, size()}, 6, "event choice");
}

}  // namespace kelvari
