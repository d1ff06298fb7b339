#pragma once
// BattleView: the battle a player watches. The battle screen makes a second
// simulation of the committed battle (same boards, same seed, stepped in ticks
// of 1/30 s), binds the view to its record and calls the view's set-up, intro
// and end sequences; the view follows that record's signals and shows them
// through the twelve creature visuals and the effects service. It never changes
// the battle, and its own randomness (targets, offsets, jitter, the map) comes
// from unseeded_rng(), never from the battle's seeded generator.
//
// Every delay of the view is a tween on the view, in game time: fast-forward and
// slow motion speed it up or slow it down alike, and it ends with the view. A
// delayed update belongs to the record it came from: once another record is
// bound (a replay), what the old one left pending is dropped. The spawn-burst
// clock alone is the tree's real millisecond clock.
//
// The view's scene is made in code by `create()` (`build_scene`): the camera,
// both team containers with six visuals each, both health bars with their
// shield and status displays, the HUD layer with the speech box, transition,
// trainer intro, badges, end-screen buttons and top HUD. Its animations
// ("intro", "transition_in" with its top-HUD track, "transition_out",
// "impact") are authored there too.

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/dict.h"
#include "engine/core/signal.h"
#include "engine/core/task.h"
#include "engine/scene/animation.h"
#include "engine/scene/canvas_item.h"
#include "engine/ui/button.h"
#include "engine/ui/label.h"
#include "engine/ui/widgets.h"
#include "game/battle/battle_data.h"
#include "game/records/trainer_record.h"
#include "game/records/trinket_record.h"

namespace kelvari {

class AudioStream;
class BadgeCase;
class BadgeCounter;
class BattleSimulation;
class BattleStatsPanel;
class BattleTrainerBadge;
class DescriptionBox;
class Gui;
class MenuSelector;
class MonsterInspectPopup;
struct InputEvent;
class DialogueBox;
class HealthBar;
class LifeCountContainer;
class MonsterVisual;
class SandstormVFX;
class SoundEffect;
class StartEffectDirector;
class StatusIconUI;
class TrinketBagUI;
class Tween;

// What the battle screen hands the end sequence, 0.3 s after the watched battle ended.
struct BattleEndContext {
  bool is_victory = true;
  int lives_to_lose = 1;
  int current_wins = 0;
  int current_lives = 0;
  bool is_endless = false;
};

// What set-up needs besides the record: the player's standing before this
// battle and both sides' trinkets.
struct BattleFieldSetup {
  int current_round = 1;
  int current_wins = 0;
  int current_lives = 0;
  std::vector<std::string> p1_trinkets;
  std::vector<std::string> p1_used_trinkets;
  std::vector<std::string> p2_trinkets;
  std::vector<std::string> p2_used_trinkets;
  std::vector<std::string> p1_mask_trainer_choices;
  std::vector<std::string> p2_mask_trainer_choices;
  bool is_replay = false;
};

class BattleView : public Node2D {
  KELVARI_NODE(BattleView, Node2D)

 public:
  static constexpr double MOBILE_WORLD_ZOOM = 1.2;
  static constexpr double MOBILE_WORLD_OFFSET_Y = -14.0;
  static constexpr const char* WORLD_ZOOM_META = "world_zoom_factor";
  static constexpr double SPAWN_VISUAL_STAGGER = 0.1;
  static constexpr uint64_t SPAWN_BURST_GAP_MS = 50;
  // Game seconds from an event to what shows it.
  static constexpr double DISPLAY_DELAY = 0.3;  // health, statuses, status numbers, a hit
  static constexpr double SWING_DELAY = 0.2;
  static constexpr double NUMBER_STEP = 0.1;
  static constexpr double DEATH_DELAY = 0.4;
  static constexpr double DMG_SCALE_SUPPRESS_REF = 1.0;
  static constexpr double DMG_SCALE_SUPPRESS_FLOOR = 0.25;
  static constexpr double BADGE_ENTRY_DELAY = 0.1;
  static constexpr double ENTRANCE_STAGGER = 0.1;
  static constexpr double ENTRANCE_TAIL_PAD = 0.05;
  static constexpr double ENDSCREEN_BADGE_GAP = 2.0;
  static constexpr double SLOW_MOTION_SCALE = 0.2;
  static constexpr double SLOW_MOTION_REAL_SECONDS = 1.0;
  static constexpr int SLOTS = 6;
  // The cells of the field: team 0 left of the centre, team 1 mirrored right of it.
  static constexpr Vec2 FIELD_CENTRE{320, 196};
  static constexpr double CELL_W = 52.0;
  static constexpr double CELL_H = 56.0;
  static constexpr double FIELD_GAP = 36.0;  // from the centre to the nearest column
  static constexpr double HP_BAR_Y = 265.0;  // clear of a two-line message in the speech box below
  // Fast-forward speeds up through the first ten seconds of sudden death.
  static constexpr double FF_RAMP_START = 30.0;
  static constexpr double FF_RAMP_END = 40.0;
  static constexpr const char* GAME_PAUSED_KEY = "ui.game_paused.label";
  static constexpr const char* FAST_FORWARD_KEY = "ui.fast_forward.label";
  static constexpr double TOUCH_HP_BAR_DROP = 18.0;

  BattleView();
  ~BattleView() override;
  // A view with its whole scene (see the top of this file).
  static std::unique_ptr<BattleView> create();
  // The place of a team's slot in the field, relative to its team container.
  static Vec2 slot_position(int team, int slot);

  // ---- Settings of the scene ----
  std::vector<std::string> early_map_scenes;
  std::vector<std::string> mid_map_scenes;
  std::vector<std::string> champ_map_scenes;
  std::shared_ptr<const AudioStream> win_stinger;
  std::shared_ptr<const AudioStream> battle_music;
  std::shared_ptr<SoundEffect> battle_end_sfx;
  std::shared_ptr<SoundEffect> hover_sfx;

  // ---- Signals ----
  Signal<bool> simulation_paused_toggled;
  Signal<bool> endscreen_action_selected;  // true: watch again

  // ---- Set-up and bindings ----
  // Connects the simulation's own signals (status ticks, trinket lists, grants).
  void connect_simulation(BattleSimulation& sim);
  Task<> setup_battle_field(BattleDataRef data, BattleFieldSetup setup);
  void bind_to_data(const BattleDataRef& data);
  void update_team_trinkets(int team_id, const std::vector<std::string>& trinket_ids,
                            const std::vector<std::string>& used_trinket_ids);
  MonsterVisual* get_visual(int team, int slot) const;
  MonsterVisual* get_unit_visual(const BattleUnit* unit) const;
  std::vector<MonsterVisual*> all_visuals() const;
  void apply_world_zoom();

  // ---- Actions ----
  void on_action_event(const ActionUnitData& unit_data, const EffectsSummary& effects);
  void play_death_animation(int team_id, int slot_idx);
  void play_revive_animation(int team_id, int slot_idx);
  void play_status_tick_visuals(int team_id, const std::string& type);
  void play_trinket_grant_visual(int team_id, int slot_index, const std::string& trinket_id);
  void start_sudden_death();
  void on_sudden_death_countdown(int seconds);
  void on_custom_ability_projectile(const BattleUnitRef& source, const BattleUnitRef& target,
                                    const std::string& proj_scene, const std::string& hit_scene);
  void set_start_hold(bool on);
  bool start_hold() const { return _start_hold; }
  void release_held_start_visuals();
  void release_held_knockout(int team_id, int slot_idx);
  void release_all_held_start_visuals();
  size_t held_start_visual_count() const { return _held_start_visuals.size(); }
  size_t held_knockout_count() const { return _held_knockouts.size(); }
  size_t pending_death_count() const { return _pending_death_tweens.size(); }
  static double damage_scale_suppression(const ActionUnitData& unit_data);
  // The scale of a hit's number and of a status damage number.
  static double hit_number_scale(const std::string& type, double value, double factor);
  static double status_number_scale(const std::string& type, double amount);
  static Color number_colour(const std::string& type);

  // ---- Play controls ----
  // The time scale of fast-forward at `battle_time` seconds of the bound battle.
  double fast_forward_scale(double battle_time) const;
  // Each frame the battle is stepped unpaused: fast-forward follows the battle's time.
  void refresh_fast_forward_scale(double battle_time);
  // The saved choice, put on the button without a toggle and applied (after the intro).
  void restore_fast_forward();
  bool is_paused() const;
  bool is_fast_forward() const;
  Button& pause_button() const { return *_pause_button; }
  Button& fast_forward_button() const { return *_ff_button; }
  RichTextLabel& play_controls_label() const { return *_play_controls_label; }

  // ---- Hover, inspect, the recap, the end-screen toggle, keys and the pad ----
  static constexpr double HOVER_PAN = 0.09;  // of the creature's distance from the centre
  static constexpr Vec2 HOVER_MARKER_OFFSET{-24.0, -24.0};
  static constexpr const char* HOVER_MARKER_TEXTURE = "art/ui/trinket_bag/hover_marker.png";
  static constexpr double HUD_ICON_SELECTOR_SIDE = 24.0;
  static constexpr const char* UI_HOVER_SFX = "audio/sfx/ui_hover.json";
  static constexpr Rect2 SPEECH_RECT{{114, 296}, {406, 60}};       // between the end screen's buttons
  static constexpr Rect2 WIDE_SPEECH_RECT{{60, 296}, {520, 60}};   // during the battle, under both bars
  static constexpr double SPEECH_BOTTOM = 358.0;
  std::shared_ptr<SoundEffect> focus_sfx;
  // The pointer (or the pad's focus) on a creature: its card on the far side,
  // the camera leaning toward it, the marker over it.
  void hover_visual(MonsterVisual* visual);
  void unhover();
  void hover_trinket(int team, const TrinketRef& trinket, const std::string& description_override);
  void unhover_trinket();
  const BattleUnitRef& hovered_unit() const { return _hovered_unit; }
  DescriptionBox* active_description_box() const { return _active_des_box; }
  DescriptionBox& description_box(bool left) const;
  Node2D& hover_marker() const { return *_hover_marker; }
  // Opens the inspect popup on a unit, pausing the battle; false when refused
  // (a popup already open, a tutorial message, the recap or the end panel up).
  bool open_inspect_for(const BattleUnitRef& unit);
  MonsterInspectPopup& inspect_popup() const { return *_inspect; }
  bool inspect_owns_pause() const { return _inspect_owns_pause; }
  BattleStatsPanel& stats_panel() const { return *_stats_panel; }
  void open_stats_panel();
  Task<> close_stats_panel();
  bool stats_panel_up() const;
  // Hides the end screen's panel to show the final board, or shows it again.
  void toggle_endscreen();
  bool in_endscreen() const { return _hide->visible(); }
  bool endscreen_panel_up() const { return _confirm->visible(); }
  void set_tutorial_active(bool on);
  bool tutorial_active() const { return _tutorial_active; }
  // Pad navigation runs from the end of the creatures' entrance to the end-screen choice.
  void set_nav_active(bool on) { _nav_active = on; }
  bool nav_active() const { return _nav_active; }
  // The end screen's keys; true when the event was taken.
  bool handle_keyboard_hotkey(const InputEvent& event);
  // Every input event: the keys, then the pad's navigation.
  bool handle_input(const InputEvent& event);
  // What the pad can focus now, in order, and where each is on the screen.
  std::vector<Node*> nav_items() const;
  Vec2 nav_position(const Node* node) const;
  // The nearest position past `from` in `dir`, its sideways distance counting
  // three times; -1 when none lies more than a pixel ahead.
  static int best_neighbor_index(Vec2 from, const std::vector<Vec2>& positions, Vec2 dir, int exclude);
  void set_battle_focus(Node* node);
  Node* battle_focus() const;
  MenuSelector& focus_ring() const { return *_focus_ring; }
  // Shows a message in the speech box: wide under both bars during the battle,
  // between the end screen's buttons at the end; a longer message lifts the
  // box so that its bottom stays on the screen.
  void show_speech(const std::string& text, bool wide);

  // ---- Intro and end ----
  void setup_trainer_badges(const TrainerRef& player_trainer, const TrainerRef& enemy_trainer);
  void show_trainer_badges();
  Task<> play_battle_start_sequence(TrainerRef player_trainer, TrainerRef enemy_trainer, std::string p1_name,
                                    std::string p2_name);
  Task<> play_monster_intro_sequence();
  // True when the player asked to watch the battle again.
  Task<bool> play_battle_end_sequence(BattleEndContext context);
  // The time the top HUD has slid in by, read from "transition_in".
  double top_hud_slide_end() const;
  double endscreen_badge_inset() const;
  // Length of a team's entrance; 0 for a team without creatures.
  double team_entrance_length(int team) const;

  // ---- Parts ----
  Camera2D& camera() const { return *_camera; }
  Node2D& team_container(int team) const { return *_teams[static_cast<size_t>(team)]; }
  HealthBar& hp_bar(int team) const { return *_hp_bars[static_cast<size_t>(team)]; }
  Label& hp_label(int team) const { return *_hp_labels[static_cast<size_t>(team)]; }
  Control& shield_display(int team) const { return *_shield_displays[static_cast<size_t>(team)]; }
  Label& shield_label(int team) const { return *_shield_labels[static_cast<size_t>(team)]; }
  StatusIconUI* status_icon(int team, const std::string& type) const;
  CanvasLayer& hud_layer() const { return *_hud; }
  DialogueBox& dialogue_box() const { return *_dialogue; }
  AnimationPlayer& transition_player() const { return *_transition_player; }
  AnimationPlayer& intro_player() const { return *_intro_player; }
  AnimationPlayer& impact_player() const { return *_impact_player; }
  SandstormVFX& sandstorm() const { return *_sandstorm; }
  StartEffectDirector& start_effect_director() const { return *_director; }
  Label& player_name_label() const { return *_player_name; }
  Label& enemy_name_label() const { return *_enemy_name; }
  Button& confirm_button() const { return *_confirm; }
  Button& hide_button() const { return *_hide; }
  Button& replay_button() const { return *_replay; }
  Button& stats_button() const { return *_stats; }
  BattleTrainerBadge& trainer_badge(int team) const { return *_trainer_badges[static_cast<size_t>(team)]; }
  BadgeCase& badge_case() const { return *_badge_case; }
  BadgeCounter& badge_counter() const { return *_badge_counter; }
  LifeCountContainer& life_counter() const { return *_life_counter; }
  TrinketBagUI& trinket_bag(int team) const { return *_bags[static_cast<size_t>(team)]; }
  Label* day_label() const { return _day_label; }
  Label* wins_label() const { return _wins_label; }
  Label* lives_label() const { return _lives_label; }
  Control& top_hud() const { return *_top_hud; }
  Control* active_endscreen_ui() const { return _active_endscreen_ui; }
  // The map behind the field, or null.
  Node* map() const { return _map.get(); }
  const BattleDataRef& active_data() const { return _active_data; }
  double world_zoom() const { return _world_zoom; }
  Vec2 world_offset() const { return _world_offset; }
  bool in_end_sequence() const { return _end_guard_armed; }

 protected:
  void on_enter_tree() override;
  void on_exit_tree() override;

 private:
  struct Held {
    uint64_t order = 0;
    std::function<void()> run;
  };

  void build_scene();
  void author_animations();
  void bind_visual(MonsterVisual& visual, const BattleUnitRef& unit, const std::shared_ptr<RunData>& run);
  MonsterVisual* container_visual(int team, int slot) const;
  void on_health_changed(int team_id, double new_current, double max_hp);
  void on_shield_changed(int team_id, double new_amount);
  void on_status_changed(int team_id, const std::string& type, int new_amount);
  void on_status_damage_taken(int team_id, int amount, const std::string& type);
  void on_unit_spawned(const BattleUnitRef& unit);
  void reveal_spawned(const NodeRef<MonsterVisual>& visual, double delay);
  void push_health(int team_id);
  // Runs `fn` `seconds` of game time from now, unless another record has been
  // bound by then or the view is gone.
  void after(double seconds, std::function<void()> fn);
  std::function<void()> for_this_record(std::function<void()> fn);
  std::vector<MonsterVisual*> visible_visuals(int team) const;
  void apply_hit_and_damage(const NodeRef<MonsterVisual>& target, Vec2 point, const EffectsSummary& harmful,
                            double factor);
  void kill_death_tween(const std::string& key);
  void run_death(int team_id, int slot_idx);
  void restore_after_end();
  void on_pause_toggled(bool on);
  void on_fast_forward_toggled(bool on);
  void apply_fast_forward(bool on);
  bool in_slow_motion() const;
  void set_time_scale(double scale);
  void on_end_button(bool wants_replay);
  Gui* view_gui() const;
  void on_visual_hover_exited(MonsterVisual* visual);
  void on_inspect_closed();
  void on_input_device_changed(bool controller);
  void toggle_bag_from_pad(int team);
  bool close_open_bag();
  void on_bag_opened(TrinketBagUI* opened);
  void fit_speech(const Rect2& home);
  static std::string slot_key(int team, int slot);

  Camera2D* _camera = nullptr;
  std::array<Node2D*, 2> _teams{};
  std::array<HealthBar*, 2> _hp_bars{};
  std::array<Label*, 2> _hp_labels{};
  std::array<Control*, 2> _shield_displays{};
  std::array<Label*, 2> _shield_labels{};
  std::array<std::array<StatusIconUI*, 3>, 2> _status_icons{};
  SandstormVFX* _sandstorm = nullptr;
  StartEffectDirector* _director = nullptr;
  AnimationPlayer* _impact_player = nullptr;
  CanvasLayer* _hud = nullptr;
  DialogueBox* _dialogue = nullptr;
  Control* _transition = nullptr;
  AnimationPlayer* _transition_player = nullptr;
  Control* _trainer_intro = nullptr;
  AnimationPlayer* _intro_player = nullptr;
  ImageRect* _player_trainer = nullptr;
  ImageRect* _enemy_trainer = nullptr;
  Label* _player_name = nullptr;
  Label* _enemy_name = nullptr;
  std::array<BattleTrainerBadge*, 2> _trainer_badges{};
  Button* _confirm = nullptr;
  Button* _hide = nullptr;
  Button* _replay = nullptr;
  Button* _stats = nullptr;
  BadgeCase* _badge_case = nullptr;
  BadgeCounter* _badge_counter = nullptr;
  LifeCountContainer* _life_counter = nullptr;
  Control* _top_hud = nullptr;
  Label* _day_label = nullptr;
  Label* _wins_label = nullptr;
  Label* _lives_label = nullptr;
  std::array<TrinketBagUI*, 2> _bags{};
  Control* _play_controls = nullptr;
  Button* _ff_button = nullptr;
  Button* _pause_button = nullptr;
  RichTextLabel* _play_controls_label = nullptr;
  AnimationPlayer* _play_controls_anim = nullptr;
  bool _settings_write_failed = false;
  NodeRef<Node> _map;

  std::array<std::array<NodeRef<MonsterVisual>, SLOTS>, 2> _visual_grid{};
  BattleDataRef _active_data;
  // Bumped by every bind: delayed updates of an older record see it and stay quiet.
  uint64_t _record_generation = 0;
  ConnectionSet _data_connections;
  ConnectionSet _sim_connections;
  double _world_zoom = 1.0;
  Vec2 _world_offset{};
  std::vector<std::string> _enemy_mask_trainer_choices;
  std::vector<std::string> _player_mask_trainer_choices;
  int _spawn_burst_index = 0;
  uint64_t _last_spawn_burst_ms = 0;
  bool _start_hold = false;
  std::vector<std::function<void()>> _held_start_visuals;
  std::map<std::string, Held> _held_knockouts;
  uint64_t _held_order = 0;
  std::map<std::string, std::shared_ptr<Tween>> _pending_death_tweens;
  Control* _active_endscreen_ui = nullptr;
  bool _end_guard_armed = false;
  bool _awaiting_choice = false;
  bool _choice_made = false;
  bool _choice_replay = false;
  Signal<> _choice_signal;

  Node2D* _hover_marker = nullptr;
  DescriptionBox* _left_box = nullptr;
  DescriptionBox* _right_box = nullptr;
  DescriptionBox* _active_des_box = nullptr;
  BattleUnitRef _hovered_unit;
  ScopedConnection _hover_stats;
  MonsterInspectPopup* _inspect = nullptr;
  bool _inspect_owns_pause = false;
  BattleStatsPanel* _stats_panel = nullptr;
  MenuSelector* _focus_ring = nullptr;
  NodeRef<Node> _focused;
  bool _tutorial_active = false;
  bool _nav_active = false;
  Connection _input_handler;
  ConnectionSet _service_connections;
};

}  // namespace kelvari
