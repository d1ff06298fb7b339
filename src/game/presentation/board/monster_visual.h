#pragma once
// MonsterVisual: the node that draws one creature wherever a board shows one
// (the shop's board slots, match history cards, the run summary, the twelve
// places of the battle field). It is bound to a creature outside battle or to
// a battle unit in battle, and keeps its sprite, reflection, level label, stat
// chips, cooldown bar, paint and shimmer, status badge and counter badge in
// step with that source through the source's own signals and a little work
// every frame. It plays every body animation and reaction of the creature, and
// can hold its reactions back while the start of a battle plays the effect
// that caused them.
//
// The visual holds its source and the side's run weakly: it never keeps them
// alive, and a source freed while bound (the units of a finished replay)
// unbinds the visual instead of being read.
//
// Its parts come from its scene file ("scenes/ui/board/monster_visual.json":
// the body chain, the interface container, the players and their clips, the
// particle emitters); `instantiate()` builds one from it.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/math2d.h"
#include "engine/core/signal.h"
#include "engine/scene/animation.h"
#include "engine/scene/canvas_item.h"
#include "engine/ui/control.h"
#include "engine/ui/label.h"
#include "engine/ui/widgets.h"
#include "game/model/battle_unit.h"
#include "game/model/monster_instance.h"
#include "game/presentation/board/monster_overlays.h"

namespace kelvari {

class Particles2D;
class RunData;
class StatsDisplay;

class MonsterVisual : public Node2D {
  KELVARI_NODE(MonsterVisual, Node2D)

 public:
  // The creature's picture is 48 px square, drawn around (0, -4).
  static constexpr double SIZE = 48.0;
  static constexpr Vec2 SPRITE_CENTRE{0, -4};

  static constexpr double TRANSFORM_WINDUP = 0.3;
  static constexpr double HELD_POP_STAGGER = 0.2;
  static constexpr double DEVOUR_RING_RADIUS = 42.0;
  static constexpr double DEVOUR_APPEAR_DURATION = 0.1;
  static constexpr double DEVOUR_SUCK_DURATION = 0.2;
  static constexpr double DEVOUR_SPIN_TURNS = 0.8;
  static constexpr double DEVOUR_DIRECTED_ARC = 3.14159265358979323846 * 0.5;
  static constexpr double DEVOUR_STAGGER = 0.06;
  static constexpr Vec2 DEVOUR_CENTRE{0, -4};
  static constexpr Vec2 POPUP_OFFSET{0, -20};
  static constexpr double LEVEL_FLASH_STEP = 0.1;
  static constexpr double LEVEL_UP_IMPACT = 4.0;
  static constexpr const char* LEVEL_UP_KEY = "ui.level_up.label";
  static constexpr const char* LEVEL_LABEL_KEY = "ui.monster.level_label";
  // Levels 1 to 4; higher levels take the colour of 4, lower ones white.
  static constexpr Color LEVEL_COLORS[4] = {{0.647059, 0.439216, 0.2, 1},
                                            {0.678431, 0.741176, 0.870588, 1},
                                            {1.0, 0.937255, 0.388235, 1},
                                            {1.0, 0.290196, 0.419608, 1}};
  static constexpr Color DEBUFF_POPUP_COLOR{1.0, 0.290196, 0.290196, 1};
  static constexpr Color LEVEL_UP_COLOR{0.407843, 0.815686, 0.407843, 1};
  // Hundredths of a second short of a full bar at which "filled_up" plays.
  static constexpr int FILLED_UP_MARGIN = 3;

  // A visual built from its scene file; without the file, a bare one whose
  // parts exist but play no clips (the loader has logged why).
  static std::unique_ptr<MonsterVisual> instantiate();

  MonsterVisual();
  explicit MonsterVisual(std::string name) : MonsterVisual() { set_name(std::move(name)); }
  ~MonsterVisual() override;

  // ---- Binding ----
  // Binds to a creature or a unit, or unbinds and hides with none.
  void set_data_source(std::nullptr_t);
  void set_data_source(MonsterRef monster);
  void set_data_source(BattleUnitRef unit);
  bool is_bound() const { return _kind != Kind::NONE; }
  bool is_bound_to_unit() const { return _kind == Kind::UNIT; }
  // The creature itself, or a unit's creature; null when unbound or gone.
  MonsterRef get_current_monster() const;
  BattleUnitRef get_battle_unit() const;
  // The run of the unit's side, for its counter badge.
  void set_battle_run_data(const std::shared_ptr<RunData>& run);

  // ---- Switches ----
  // Lays the interface out mirrored, for the opponent's side: positions only,
  // so every text and icon still reads left to right. Calling it again
  // changes nothing.
  void flip_ui();
  bool is_ui_flipped() const { return _ui_flipped; }
  void set_sprite_visible(bool visible);
  bool is_sprite_visible() const;
  void set_cd_bar_visible(bool visible);
  void set_shiny_particles_local(bool local);

  // ---- Body animations ----
  void play_idle_animation();
  void play_entrance_animation();
  double get_entrance_length() const;
  void play_attack_animation();
  void play_shoot_animation();
  void play_support_animation();
  void play_hit_reaction();
  void play_death_animation();
  void play_revive_animation();
  // From its start, even when one is running.
  void play_placed_animation();

  // ---- Sprite effects and reactions ----
  void play_transform_animation();
  // Ghosts of the swallowed creatures fly in from a ring (or, with a
  // direction, from a fan on that side); none entries keep their place.
  void play_devour_animation(const std::vector<AssetPath>& textures, Vec2 from_dir = {});
  void play_buff_animation(const StatKey& stat);
  void play_debuff_popup(const StatKey& stat);
  void play_level_up_animation();
  void play_gold_gain_animation();
  void play_burn_particles();
  void play_poison_particles();
  void set_shock_particles_emitting(bool emitting);
  // While held, redraws, buff words, level-ups and transforms are recorded;
  // the release plays them (gold, items and devours are never held).
  void hold_visual_events();
  void release_visual_events();

  // The buff text of a stat ("+Damage", "-Cooldown"), or "" for a stat with no name.
  static std::string buff_text(const StatKey& stat);
  static std::string debuff_text(const StatKey& stat);
  // The stat a buff is shown as: a multiplier shows the stat it multiplies.
  static StatKey display_stat(const StatKey& stat);
  static Color level_color(int level);

  // ---- Signals ----
  Signal<MonsterVisual*> hovered;
  Signal<MonsterVisual*> unhovered;
  Signal<MonsterVisual*> inspect_requested;

  // ---- Parts ----
  Sprite2D& sprite();
  Sprite2D& reflection_sprite();
  Control& ui_container();
  Label& level_label();
  StatsDisplay& stats_display();
  MonsterStatusIcons& status_icons();
  MonsterAbilityCounter& ability_counter();
  ProgressBar& cooldown_bar();
  AnimationPlayer& cd_bar_anim();
  AnimationPlayer& anim_player();
  AnimationPlayer& hit_reaction_player();
  AnimationPlayer& sprite_fx_anim_player();
  AnimationPlayer& item_anim_player();
  Sprite2D& item_sprite();
  Sprite2D& merge_flash_sprite();
  Particles2D& burn_particles();
  Particles2D& poison_particles();
  Particles2D& shock_particles();
  Node2D& shiny_particle_container();
  // The area that reports the pointer over the creature; an owner that does
  // its own hovering switches it to ignore the pointer.
  Control* hover_area();

  // ---- State, for owners and tests ----
  bool is_holding_events() const { return _hold_events; }
  bool is_transform_holding() const { return _transform_hold; }
  const std::string& deferred_effect() const { return _fx_after_transform; }
  size_t queued_item_count() const { return _item_anim_queue.size(); }
  bool is_level_up_flashing() const { return _level_up_flashing; }
  const std::vector<StatKey>& held_stats() const { return _held_stats; }
  int placed_play_count() const { return _placed_plays; }
  bool is_placed_playing();
  // Redraws done (a redraw skipped while unbound or winding up counts none).
  int redraw_count() const { return _redraws; }
  // The ghosts of devours still flying.
  std::vector<Sprite2D*> devour_ghosts() const;

 protected:
  void on_enter_tree() override;
  void on_ready() override;
  void process(double delta) override;

 private:
  enum class Kind { NONE, MONSTER, UNIT };
  struct Parts;

  Parts& parts();
  void bind(Kind kind, const std::shared_ptr<MonsterInstance>& monster, const std::shared_ptr<BattleUnit>& unit);
  void unbind_signals();
  void blank();
  // The bound source is gone when its owner freed it: unbind without reading it.
  bool source_vanished() const;
  void refresh_visuals();
  void refresh_level_label(int level);
  void update_ability_counter();
  void update_battle_hud();
  void update_level_flash(double delta);
  void follow_reflection();
  void keep_glyphs_upright();
  void after(double seconds, std::function<void(MonsterVisual&)> fn);

  // Reactions to the source's signals.
  void on_stats_changed(double delay);
  void on_buff_applied(const StatKey& stat, double delay);
  void on_level_changed();
  void on_transform_started();
  void on_gold_gained(double delay);
  void on_item_used(const AssetPath& texture);
  void run_transform_reaction();

  void finish_entrance();
  void request_sprite_fx(const std::string& name, bool from_start);
  void on_main_finished(const std::string& name);
  void on_sprite_fx_finished(const std::string& name);
  void on_item_finished(const std::string& name);
  void play_item(const AssetPath& texture);
  void popup(const std::string& text, const Color& color);
  void on_hover_input(const InputEvent& event);
  void clear_hold_state();

  std::unique_ptr<Parts> _parts;
  Kind _kind = Kind::NONE;
  std::weak_ptr<MonsterInstance> _monster;
  std::weak_ptr<BattleUnit> _unit;
  std::weak_ptr<RunData> _battle_run_data;
  ConnectionSet _source_connections;
  ConnectionSet _part_connections;

  // Counter badge: the icon an ability shows is fixed for the ability, so it
  // is asked once per ability object rather than every frame.
  std::weak_ptr<Ability> _counter_ability;
  std::string _counter_icon;
  MonsterStatusIcons::Counts _status_counts{0, 0};

  std::vector<AssetPath> _item_anim_queue;
  bool _level_up_flashing = false;
  double _level_flash_elapsed = 0.0;
  bool _transform_hold = false;
  uint64_t _windup_generation = 0;
  std::string _fx_after_transform;
  bool _fx_after_transform_reset = false;

  bool _hold_events = false;
  std::vector<StatKey> _held_stats;
  bool _held_level_up = false;
  bool _held_transform = false;
  bool _held_refresh = false;

  bool _ui_flipped = false;
  bool _connected_parts = false;
  int _placed_plays = 0;
  int _redraws = 0;
  std::vector<NodeRef<Sprite2D>> _ghosts;
};

}  // namespace kelvari
