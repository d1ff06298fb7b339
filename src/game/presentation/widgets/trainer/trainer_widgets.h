#pragma once
// The trainer widgets: the trainer panel (name, portrait, passive text and an
// optional action button), the actions behind that button, one pickable
// trainer card, and the popup in which the player picks the trainer a
// mysterious mask stands for.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/signal.h"
#include "engine/core/task.h"
#include "engine/ui/button.h"
#include "engine/ui/container.h"
#include "engine/ui/label.h"
#include "engine/ui/widgets.h"
#include "game/model/monster_instance.h"
#include "game/records/trainer_record.h"

namespace kelvari {

class RunData;
class PaintedSpeciesPopup;
class MenuSelector;
class DialogueBox;
class AutoShrinkButton;
class SoundEffect;

class TrainerUI : public VBoxContainer {
  KELVARI_NODE(TrainerUI, VBoxContainer)

 public:
  // One width wherever the panel shows, the battle badge's hover panel included.
  static constexpr double WIDTH = 136.0;
  static constexpr double DESCRIPTION_HEIGHT = 64.0;
  static constexpr int SPACING = 4;
  static constexpr const char* FRAME_TEXTURE = "art/ui/trainer/panel_frame.png";

  TrainerUI();
  explicit TrainerUI(std::string name) : TrainerUI() { set_name(std::move(name)); }
  // A name literal would otherwise pick the box's inherited orientation constructor.
  explicit TrainerUI(const char* name) : TrainerUI(std::string(name)) {}

  void refresh(const TrainerRef& trainer, bool allow_action_button = false);
  Signal<std::string> action_pressed;

  const std::string& trainer_id() const { return _trainer_id; }
  Button* action_button = nullptr;
  Label& name_label() const { return *_name; }
  ImageRect& portrait() const { return *_portrait; }
  Control& description_area() const { return *_area; }
  RichTextLabel& description() const { return *_description; }
  // The area's height as the layout gives it.
  double full_height() const { return _full_height; }
  // Sets the area's minimum height from the full height and the action button.
  void rebalance();

  void process(double delta) override;
  void draw_control(Canvas& canvas) override;

 protected:
  void on_enter_tree() override;
  void on_exit_tree() override;

 private:
  std::string _trainer_id;
  Label* _name = nullptr;
  ImageRect* _portrait = nullptr;
  Control* _area = nullptr;
  RichTextLabel* _description = nullptr;
  double _full_height = DESCRIPTION_HEIGHT;
  bool _fit_pending = false;
  bool _rebalance_pending = false;
  ScopedConnection _locale;
};

// The action behind a trainer panel's button: the painter's and the smuggler's
// species lists, and the gamer's armed species.
struct TrainerPanelAction {
  // The species the gamer's passive has armed, or "" (the gamer's passive answers it).
  static std::function<std::string(const RunData&)>& armed_species_query();

  static bool is_available(const std::string& trainer_id, const RunData* run);
  // Whether something opened. `inspect` opens the creature inspect popup and answers whether it did.
  static bool open(const std::string& trainer_id, RunData* run, PaintedSpeciesPopup* painted_popup,
                   const std::function<bool(const MonsterRef&)>& inspect);
};

class TrainerSelectable : public Control {
  KELVARI_NODE(TrainerSelectable, Control)

 public:
  static constexpr double WIDTH = TrainerUI::WIDTH + 12;
  static constexpr double HEIGHT = 200.0;
  static constexpr const char* FRAME_TEXTURE = "art/ui/trainer/card_frame.png";
  static constexpr const char* RING_TEXTURE = "art/ui/trainer/card_ring.png";
  static double animation_length(const std::string& name);

  TrainerSelectable();
  explicit TrainerSelectable(std::string name) : TrainerSelectable() { set_name(std::move(name)); }

  Signal<> selected;

  void refresh(const TrainerRef& trainer);
  void enable();
  void disable();
  void set_focus_navigable(bool on);
  void grab_focus_for_controller();
  void clear_focus_visual();
  void play_show_animation();
  void play_hide_animation();
  void play_selected_animation();
  // Returns at once when no animation plays, else when the current one ends.
  Task<> await_animation();

  const std::string& current_animation() const { return _animation; }
  bool is_animating() const { return !_animation.empty(); }
  bool is_enabled() const { return _enabled; }
  bool ring_shown() const;
  BaseButton& button() const { return *_button; }
  TrainerUI& panel() const { return *_panel; }
  const TrainerRef& trainer() const { return _trainer; }

  void process(double delta) override;
  void draw_control(Canvas& canvas) override;

 private:
  void play(const std::string& name);
  void apply_pose();
  void on_hover(bool on);

  TrainerRef _trainer;
  TrainerUI* _panel = nullptr;
  BaseButton* _button = nullptr;
  Control* _ring = nullptr;
  std::string _animation;
  double _time = 0;
  bool _enabled = true;
  // Ends with the card: an await in progress never resumes into it.
  Lifetime _alive;
};

class TrainerChoicePopup : public Control {
  KELVARI_NODE(TrainerChoicePopup, Control)

 public:
  static constexpr double BG_ALPHA = 225.0 / 255.0;
  static constexpr double FADE_DURATION = 0.2;
  static constexpr double PAUSE_AFTER_FADE = 0.3;
  static constexpr double CARD_INTERVAL = 0.15;
  static constexpr double PICK_HOLD = 0.8;
  static constexpr int DEFAULT_CARDS = 3;

  explicit TrainerChoicePopup(int card_count = DEFAULT_CARDS);
  ~TrainerChoicePopup() override;

  // Plays the opening; returns once the cards take input.
  Task<> open(std::vector<TrainerRef> trainers);

  Signal<std::string> trainer_chosen;
  Signal<bool> ui_visibility_toggled;

  // ---- What shows ----
  std::vector<TrainerSelectable*> cards() const { return _cards; }
  ColorRect& backdrop() const { return *_backdrop; }
  DialogueBox& dialogue() const { return *_dialogue; }
  AutoShrinkButton& hide_ui_button() const { return *_hide_button; }
  bool cards_ready() const { return _ready; }
  bool pick_made() const { return _picked; }
  bool ui_shown() const { return _ui_shown; }
  void toggle_ui();

  void process(double delta) override;

 protected:
  void on_enter_tree() override;
  void on_exit_tree() override;

 private:
  enum class Phase { IDLE, FADE_IN, PAUSE, CARDS, LAST_CARD, READY, HOLD, FADE_OUT, DONE };
  void pick(size_t index);
  void show_next_card();
  void start_controller_navigation();
  bool handle_input(const InputEvent& event);
  bool using_controller() const;

  std::vector<TrainerSelectable*> _cards;
  std::vector<TrainerRef> _trainers;
  ColorRect* _backdrop = nullptr;
  HBoxContainer* _row = nullptr;
  DialogueBox* _dialogue = nullptr;
  AutoShrinkButton* _hide_button = nullptr;
  Phase _phase = Phase::IDLE;
  double _time = 0;
  size_t _next_card = 0;
  size_t _chosen = 0;
  bool _picked = false;
  bool _ready = false;
  bool _ui_shown = true;
  std::shared_ptr<SoundEffect> _hover_sfx;
  ConnectionSet _connections;
  ConnectionSet _card_connections;
  ScopedConnection _input;
  // Ends with the popup: its opening never resumes into it.
  Lifetime _alive;
};

}  // namespace kelvari
