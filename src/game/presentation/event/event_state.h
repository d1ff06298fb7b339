#pragma once
// The event screen: the run's pending event between rounds, with its scene
// picture and ambience, its description in the speech box and one card per
// option. The player picks one (aimed at a creature on the team overlay when
// the option asks for one); the choice goes through the round driver and the
// screen leaves for the reward it granted, the next queued event or the shop.
// In touch mode a tap selects a card and the confirm button takes it.

#include <memory>
#include <string>
#include <vector>

#include "engine/core/task.h"
#include "engine/ui/button.h"
#include "engine/ui/container.h"
#include "engine/ui/widgets.h"
#include "game/model/monster_instance.h"
#include "game/presentation/entry/game_state.h"
#include "game/records/event_record.h"

namespace kelvari {

class DialogueBox;
class EventChoiceSelectable;
class EventOption;
class GameTooltip;
class MenuSelector;
class RoundDriver;
class SoundEffect;
class TeamOverlay;
struct InputEvent;

class EventState : public GameState {
  KELVARI_NODE(EventState, GameState)

 public:
  static constexpr double AMBIENCE_FADE_IN = 0.1;
  static constexpr double AFTER_TEXT = 0.3;
  static constexpr double CARD_INTERVAL = 0.15;
  static constexpr double ENABLE_DELAY = 0.2;
  static constexpr double RESOLVE_DELAY = 1.0;
  static constexpr double MUSIC_FADE_OUT = 0.5;
  static constexpr double TRANSITION_SECONDS = 0.3;
  static constexpr double CARD_GAP = 14.0;
  static constexpr double ROW_TOP = 176.0;
  static constexpr const char* CONFIRM_KEY = "ui.event.confirm_choice";
  static constexpr const char* HOVER_SFX = "audio/sfx/ui_hover.json";

  EventState();
  ~EventState() override;

  void enter(const Dict& data) override;
  void exit() override;

  // ---- What shows (tests and the play-through kit read them) ----
  const EventRef& event() const { return _event; }
  const std::vector<EventChoiceSelectable*>& cards() const { return _cards; }
  EventChoiceSelectable& card(int i) const { return *_cards[static_cast<size_t>(i)]; }
  bool cards_enabled() const { return _cards_enabled; }
  int touch_selected_index() const { return _touch_selected; }
  int pending_target_option() const { return _pending_option; }
  const MonsterRef& selected_target() const { return _target; }
  bool resolving() const { return _resolving; }
  bool choice_navigation_on() const { return _navigation_on; }
  ImageRect& scene_picture() const { return *_picture; }
  DialogueBox& dialogue() const { return *_dialogue; }
  HBoxContainer& card_row() const { return *_row; }
  Button& confirm_button() const { return *_confirm; }
  TeamOverlay& team_overlay() const { return *_overlay; }
  MenuSelector& focus_marker() const { return *_marker; }
  GameTooltip& tooltip() const { return *_tooltip; }
  ColorRect& transition_cover() const { return *_cover; }

  // ---- What the player does (cards, the confirm button and the pad call these) ----
  void on_card_pressed(int index);
  void on_confirm_pressed();

  // The pad's neighbours of the cards and the show-team button, by where they sit.
  void wire_neighbours();

  void process(double delta) override;

 protected:
  void on_enter_tree() override;
  void on_exit_tree() override;

 private:
  void build();
  Task<> play_opening();
  void choose(int index);
  void start_target_selection(int index);
  void on_target_picked(const MonsterRef& monster);
  void on_target_confirmed();
  void on_target_cancelled();
  Task<> resolve(int index, MonsterRef target);
  // After the choice (or the drop of an event the content lost): the reward,
  // the next queued event, or the shop.
  void route_on();
  Task<> quit_to_title();
  Task<> play_transition(bool show);
  void on_inspect_requested(const MonsterRef& monster);
  void on_inspect_closed();
  void on_team_toggled(bool shown);
  void enable_choice_navigation();
  void disable_choice_navigation();
  void on_focus_changed(Control* focused);
  void on_input_changed(bool controller);
  bool handle_input(const InputEvent& event);
  // The zone and place of a board creature, for the driver.
  bool place_of(const MonsterRef& monster, std::string* zone, int* index) const;

  std::unique_ptr<RoundDriver> _driver;
  EventRef _event;
  std::vector<std::shared_ptr<EventOption>> _options;
  std::vector<EventChoiceSelectable*> _cards;
  ImageRect* _picture = nullptr;
  DialogueBox* _dialogue = nullptr;
  HBoxContainer* _row = nullptr;
  Button* _confirm = nullptr;
  TeamOverlay* _overlay = nullptr;
  MenuSelector* _marker = nullptr;
  GameTooltip* _tooltip = nullptr;
  ColorRect* _cover = nullptr;
  std::shared_ptr<SoundEffect> _hover_sfx;
  int _touch_selected = -1;
  int _pending_option = -1;
  MonsterRef _target;
  bool _cards_enabled = false;
  bool _resolving = false;
  bool _leaving = false;
  bool _navigation_on = false;
  ConnectionSet _connections;
  ScopedConnection _input;
};

}  // namespace kelvari
