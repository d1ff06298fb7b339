#pragma once
// The card of one event option: its flavour line and its reward, a selector
// that lights on hover, controller focus or a touch selection, the option's
// creature or trinket as a tooltip, and a right click that asks to inspect a
// creature. The event screen makes one per option and decides what a press does.

#include <memory>
#include <string>

#include "engine/core/signal.h"
#include "engine/ui/button.h"
#include "engine/ui/control.h"
#include "engine/ui/label.h"
#include "game/model/event_option.h"
#include "game/model/monster_instance.h"

namespace kelvari {

class AnimationPlayer;
class SoundEffect;

class EventChoiceSelectable : public Control {
  KELVARI_NODE(EventChoiceSelectable, Control)

 public:
  static constexpr double WIDTH = 180.0;
  static constexpr double HEIGHT = 140.0;
  static constexpr double SHOW_LENGTH = 0.25;
  static constexpr double HIDE_LENGTH = 0.2;
  static constexpr double PRESSED_LENGTH = 0.3;
  static constexpr double SELECTED_LENGTH = 0.15;
  static constexpr const char* FRAME_TEXTURE = "art/ui/event/choice_card.png";
  static constexpr const char* SELECTOR_TEXTURE = "art/ui/event/choice_selector.png";
  static constexpr const char* HOVER_SFX = "audio/sfx/ui_hover.json";
  static constexpr const char* SHOW_SFX = "audio/sfx/button_pop.json";

  EventChoiceSelectable();

  Signal<> pressed;
  Signal<MonsterRef> inspect_requested;

  void refresh(const std::shared_ptr<EventOption>& option);
  void play_show_animation();
  void play_hide_animation();
  void play_chosen_animation();
  void set_touch_selected(bool active);
  void enable();
  void disable();
  void set_focus_navigable(bool on);
  void grab_focus_for_controller();
  void clear_focus_visual();

  const std::shared_ptr<EventOption>& option() const { return _option; }
  bool is_enabled() const { return _enabled; }
  bool selector_shown() const { return _selector->visible(); }
  bool touch_selected() const { return _touch_selected; }
  BaseButton& button() const { return *_button; }
  RichTextLabel& flavor_label() const { return *_flavor; }
  RichTextLabel& effect_label() const { return *_effect; }
  AnimationPlayer& player() const { return *_player; }

  void draw_control(Canvas& canvas) override;

 protected:
  void on_enter_tree() override;

 private:
  void build_animations();
  void on_hover(bool on);
  void on_button_input(const InputEvent& event);

  std::shared_ptr<EventOption> _option;
  BaseButton* _button = nullptr;
  RichTextLabel* _flavor = nullptr;
  RichTextLabel* _effect = nullptr;
  Control* _selector = nullptr;
  AnimationPlayer* _player = nullptr;
  std::shared_ptr<SoundEffect> _hover_sfx;
  std::shared_ptr<SoundEffect> _show_sfx;
  bool _enabled = false;
  bool _touch_selected = false;
};

}  // namespace kelvari
