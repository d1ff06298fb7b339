#pragma once
// The trinket reward view: a present drops in and waits to be opened, then
// one card per offered trinket fades in and the player takes one (or all of
// them, when the run allows it). The choice is committed through the round
// driver before any animation plays, so an animation cut short never loses or
// repeats a grant. When a steal rule adds a second trinket, the view dims the
// stage and shows the stolen one until the player confirms it.
//
// Two owners show it: the trinket selection screen, over the whole screen,
// and the shop's reward sequence, over the shop's stage beside its side
// column. Both call `refresh` and `play_present_animation`, wait for
// `present_opened` to say their next line, answer `stolen_revealed`, and wait
// for `selection_made` before they move on. Either may hide the view to let
// the player look at the board and calls `refocus_options` when it shows again.

#include <memory>
#include <string>
#include <vector>

#include "engine/core/color.h"
#include "engine/core/signal.h"
#include "engine/core/task.h"
#include "engine/ui/button.h"
#include "engine/ui/container.h"
#include "engine/ui/label.h"
#include "engine/ui/widgets.h"
#include "game/records/trinket_record.h"

namespace kelvari {

class AnimationPlayer;
class DescriptionBox;
class MenuSelector;
class QuitPrompt;
class RoundDriver;
class SoundEffect;
struct InputEvent;

// One offered trinket: its description card, a button over it, a focus ring
// and the copy counter ("X2" when the next trinket comes twice).
class TrinketSelectable : public Control {
  KELVARI_NODE(TrinketSelectable, Control)

 public:
  static constexpr double STOLEN_BADGE_RISE = 10.0;
  static constexpr double CARD_WIDTH = 164.0;
  static constexpr double CARD_MAX_HEIGHT = 190.0;
  static constexpr double SHOW_LENGTH = 0.2;
  static constexpr double HOVER_LENGTH = 0.12;
  static constexpr const char* COUNTER_FORMAT = "X%d";
  static constexpr const char* BADGE_TEXTURE = "art/ui/trinket_select/stolen_badge.png";
  static constexpr const char* COUNTER_LABEL = "DupeCounterLabel";

  TrinketSelectable();

  Signal<> selected;

  void refresh(const TrinketRef& trinket);
  // Visible but clear, and deaf to the pointer until it shows.
  void park_hidden();
  void play_show_animation();
  // A copy of the counter's holder over the card, saying `text`.
  void show_stolen_badge(const std::string& text);
  void grab_option_focus();
  BaseButton& get_focus_control() const { return *_button; }

  // The copy counter's label; the holder is its parent.
  Label* dupe_counter_label = nullptr;
  Control& dupe_counter() const { return *_counter; }
  // The badge `show_stolen_badge` made, or null.
  Control* stolen_badge() const;
  DescriptionBox& card() const { return *_card; }
  const TrinketRef& trinket() const { return _trinket; }
  MenuSelector& ring() const { return *_ring; }
  AnimationPlayer& player() const { return *_player; }
  std::shared_ptr<SoundEffect> hover_sfx;

  void process(double delta) override;

 private:
  void on_hover(bool on);
  void fit_to_card();

  TrinketRef _trinket;
  DescriptionBox* _card = nullptr;
  BaseButton* _button = nullptr;
  MenuSelector* _ring = nullptr;
  Control* _counter = nullptr;
  AnimationPlayer* _player = nullptr;
  bool _hovered = false;
};

class TrinketSelectUI : public Control {
  KELVARI_NODE(TrinketSelectUI, Control)

 public:
  // Black at 200/255: the stage under the stolen trinket.
  static constexpr Color STOLEN_DIM{0, 0, 0, 200.0 / 255.0};
  static constexpr Color DIM_CLEAR{0, 0, 0, 0};
  static constexpr double DIM_SECONDS = 0.2;
  static constexpr double CARD_INTERVAL = 0.15;
  static constexpr double STOLEN_CONFIRM_DELAY = 0.15;
  static constexpr double IMPACT_INTENSITY = 10.0;
  static constexpr double CARD_GAP = 12.0;
  static constexpr double ROW_TOP = 84.0;
  static constexpr double PRESENT_SIZE = 64.0;
  static constexpr double PRESENT_DROP_LENGTH = 0.4;
  static constexpr double PRESENT_OPEN_LENGTH = 0.3;
  static constexpr double HIDE_LENGTH = 0.2;
  static constexpr const char* PRESENT_TEXTURE = "art/ui/trinket_select/present.png";
  static constexpr const char* BUTTON_TEXTURE = "art/ui/trinket_select/take_all_button.png";
  static constexpr const char* OPEN_PROMPT_KEY = "ui.trinket_select.open_present";
  static constexpr const char* TAKE_ALL_KEY = "ui.trinket_select.take_all";
  static constexpr const char* TAKE_ONE_KEY = "ui.trinket_select.take_one";
  static constexpr const char* STOLEN_KEY = "ui.trinket_stolen";
  static constexpr const char* CONFIRM_KEY = "ui.confirm.label";
  static constexpr const char* HOVER_SFX = "audio/sfx/ui_hover.json";

  TrinketSelectUI();
  ~TrinketSelectUI() override;

  // The driver the choice is committed through; unset, one is made over the
  // running run manager for each commit.
  void set_driver(RoundDriver* driver) { _driver = driver; }
  // Lays the view over the stage from `left`, `width` wide, in place of the
  // whole screen: everything centres on it, the dimming covers it alone (what
  // stands beside it stays readable), and the gaps between three cards
  // narrow to fit it.
  void set_stage(double left, double width);

  Signal<> selection_made;
  Signal<> present_opened;
  Signal<> stolen_revealed;

  void refresh(const std::vector<TrinketRef>& options);
  // As refresh, by id; ids the content does not know get no card.
  void refresh_ids(const std::vector<std::string>& ids);
  // The present sequence; ends once the cards show and take a choice.
  Task<> play_present_animation();
  void refocus_options();
  void request_impact();

  // ---- The player's side (buttons, the pad, tests) ----
  void open_present();
  void choose(int index);
  void take_all();
  // The reveal of a trinket a steal rule granted with the pick; returns at
  // once for an id the content does not know (the grant stands, there is
  // nothing to show).
  Task<> play_stolen_reveal(std::string stolen_id);

  // ---- What shows (owners, tests, the play-through kit) ----
  const std::vector<TrinketRef>& active_options() const { return _active_options; }
  const std::vector<TrinketSelectable*>& cards() const { return _cards; }
  bool awaiting_present_open() const { return _awaiting_present_open; }
  bool selection_enabled() const { return _selection_enabled; }
  bool take_all_offered() const { return _take_all_offered; }
  bool take_one_prompt_up() const { return _take_one_prompt_up; }
  int pending_take_one_index() const { return _pending_take_one_index; }
  bool stolen_up() const { return _stolen_up; }
  // Commits made through the driver (a double press commits once).
  int commits() const { return _commits; }
  HBoxContainer& card_row() const { return *_row; }
  ColorRect& dim() const { return *_dim; }
  TextureButton& present_button() const { return *_present; }
  Label& present_prompt() const { return *_prompt; }
  Button& take_all_button() const { return *_take_all; }
  MenuSelector& take_all_ring() const { return *_take_all_ring; }
  QuitPrompt& take_one_prompt() const { return *_take_one; }
  MenuSelector& prompt_ring() const { return *_prompt_ring; }
  Button& stolen_confirm_button() const { return *_stolen_confirm; }
  MenuSelector& stolen_confirm_ring() const { return *_stolen_ring; }
  AnimationPlayer& player() const { return *_player; }

  void process(double delta) override;

 protected:
  void on_enter_tree() override;
  void on_exit_tree() override;

 private:
  void build();
  void build_animations();
  Button* make_action_button(const std::string& name, const std::string& key, MenuSelector** ring);
  void clear_cards();
  void add_card(const TrinketRef& trinket, int index);
  void place_row();
  void set_initial_focus();
  void show_take_one_prompt();
  void on_take_one_confirmed();
  void on_take_one_cancelled();
  void dismiss_take_one_prompt();
  void set_options_focusable(bool on);
  Task<> commit(int index);
  Task<> commit_all();
  Task<> close();
  void confirm_stolen();
  // The driver's claim; the stolen trinket's id or "", and false when refused.
  bool claim(int index, bool all, std::string* stolen);
  bool handle_input(const InputEvent& event);
  void play_hover();

  RoundDriver* _driver = nullptr;
  std::vector<TrinketRef> _active_options;
  std::vector<TrinketSelectable*> _cards;
  HBoxContainer* _row = nullptr;
  ColorRect* _dim = nullptr;
  TextureButton* _present = nullptr;
  Label* _prompt = nullptr;
  Button* _take_all = nullptr;
  MenuSelector* _take_all_ring = nullptr;
  QuitPrompt* _take_one = nullptr;
  MenuSelector* _prompt_ring = nullptr;
  Button* _stolen_confirm = nullptr;
  MenuSelector* _stolen_ring = nullptr;
  AnimationPlayer* _player = nullptr;
  std::shared_ptr<SoundEffect> _hover_sfx;

  bool _awaiting_present_open = false;
  bool _selection_enabled = false;
  NodeRef<Control> _last_focused_option;
  bool _take_all_offered = false;
  int _pending_take_one_index = -1;
  bool _take_one_prompt_up = false;
  bool _stolen_up = false;
  bool _focus_wired = false;
  bool _take_all_hovered = false;
  bool _stolen_hovered = false;
  int _commits = 0;
  Signal<> _present_pressed;
  Signal<> _stolen_confirmed;
  ConnectionSet _connections;
  ScopedConnection _input;
  // Ends with the view: a wait in progress never resumes into a freed one.
  Lifetime _alive;
};

}  // namespace kelvari
