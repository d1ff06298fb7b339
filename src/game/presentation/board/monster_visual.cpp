/*
 * Draws one creature, taken either from a run's MonsterInstance or from a BattleUnit, and animates
 * what happens to it. set_data_source leads to bind, which connects the source's signals and
 * redraws; from then on signals trigger redraws and effects, while process updates the counter,
 * battle bars and reflection each frame. The source is held weakly, and the visual blanks itself
 * once the source is gone. Two switches delay what is seen: _hold_events collects reactions until
 * release_visual_events, and _transform_hold keeps the old look until a transform's wind-up ends.
 * Child nodes are reached through parts(), which finds or creates them on first use.
 */
#include "game/presentation/board/monster_visual.h"

#include <algorithm>
#include <cmath>

#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/core/translation.h"
#include "engine/render/render_nodes.h"
#include "engine/scene/scene_tree.h"
#include "engine/scene/tween.h"
#include "game/presentation/board/board_scenes.h"
#include "game/presentation/effects/effects_manager.h"
#include "game/presentation/widgets/common/hud_widgets.h"
#include "game/presentation/widgets/common/widget_scenes.h"
#include "game/run/run_data.h"
#include "game/run/run_manager.h"
#include "game/services/signal_bus.h"

namespace kelvari {

namespace {

constexpr double TAU = 6.28318530717958647692;

// The one part of a name, made when the scene did not provide it.
template <class T>
T* part(Node& parent, std::string_view name) {
  // A child with this name but another type does not count, so callers get a node of the type they
  // asked for. The parent owns a newly made one.
  if (auto* found = dynamic_cast<T*>(parent.find_child(name))) return found;
  auto made = std::make_unique<T>();
  made->set_name(std::string(name));
  return parent.add_child(std::move(made));
}

// Lists the body animations that return to idle when they end. "death" is not among them, so no
// idle follows it.
bool is_back_to_idle(std::string_view name) {
  return name == "attack" || name == "placed" || name == "support" || name == "entrance" || name == "shoot";
}

}  // namespace

// Plain pointers to child nodes, which the node tree owns. parts() fills them in once, so these
// children must not be removed while the visual is in use.
struct MonsterVisual::Parts {
  Node2D* body = nullptr;
  Node2D* hit_pivot = nullptr;
  Node2D* fx_pivot = nullptr;
  Sprite2D* sprite = nullptr;
  Node2D* shiny = nullptr;
  Node2D* reflection = nullptr;
  Sprite2D* reflection_sprite = nullptr;
  Control* ui = nullptr;
  Label* level_label = nullptr;
  StatsDisplay* stats = nullptr;
  MonsterStatusIcons* status = nullptr;
  MonsterAbilityCounter* counter = nullptr;
  ProgressBar* cd_bar = nullptr;
  AnimationPlayer* cd_anim = nullptr;
  AnimationPlayer* anim = nullptr;
  AnimationPlayer* hit = nullptr;
  AnimationPlayer* fx = nullptr;
  AnimationPlayer* item = nullptr;
  Sprite2D* item_sprite = nullptr;
  Sprite2D* merge_flash = nullptr;
  Particles2D* burn = nullptr;
  Particles2D* poison = nullptr;
  Particles2D* shock = nullptr;
  Control* hover = nullptr;
  // Where the reflection's pivot rests and how it squashes the picture.
  Vec2 reflection_rest;
  Vec2 reflection_scale{1, -1};
  double reflection_alpha = 1.0;
};

const NodeClass& MonsterVisual::static_class() {
  static const NodeClass cls = NodeClass::define<MonsterVisual>("MonsterVisual", [](NodeClass&) {});
  return cls;
}

std::unique_ptr<MonsterVisual> MonsterVisual::instantiate() {
  register_board_classes();
  // If the scene cannot be instanced, a bare visual is returned and parts() later creates the
  // nodes it needs.
  if (auto visual = instance_widget<MonsterVisual>(board_scenes::MONSTER_VISUAL)) return visual;
  return std::make_unique<MonsterVisual>();
}

MonsterVisual::MonsterVisual() = default;
MonsterVisual::~MonsterVisual() = default;

// Finds or creates the child nodes on the first call and returns the stored set afterwards.
// Parents come before their children, since each lookup needs its parent.
MonsterVisual::Parts& MonsterVisual::parts() {
  if (_parts) return *_parts;
  _parts = std::make_unique<Parts>();
  Parts& p = *_parts;
  p.reflection = part<Node2D>(*this, "Reflection");
  p.reflection_sprite = part<Sprite2D>(*p.reflection, "ReflectionSprite");
  p.body = part<Node2D>(*this, "Body");
  p.hit_pivot = part<Node2D>(*p.body, "HitPivot");
  p.fx_pivot = part<Node2D>(*p.hit_pivot, "FxPivot");
  p.sprite = part<Sprite2D>(*p.fx_pivot, "Sprite");
  p.shiny = part<Node2D>(*p.sprite, "ShinyParticles");
  p.merge_flash = part<Sprite2D>(*this, "MergeFlash");
  p.item_sprite = part<Sprite2D>(*this, "ItemSprite");
  p.burn = part<Particles2D>(*this, "BurnParticles");
  p.poison = part<Particles2D>(*this, "PoisonParticles");
  p.shock = part<Particles2D>(*this, "ShockParticles");
  p.ui = part<Control>(*this, "UI");
  p.level_label = part<Label>(*p.ui, "LevelLabel");
  p.stats = part<StatsDisplay>(*p.ui, "StatsDisplay");
  p.status = part<MonsterStatusIcons>(*p.ui, "StatusIcons");
  p.counter = part<MonsterAbilityCounter>(*p.ui, "AbilityCounter");
  p.cd_bar = part<ProgressBar>(*this, "CooldownBar");
  p.cd_anim = part<AnimationPlayer>(*p.cd_bar, "CdBarAnim");
  p.hover = part<Control>(*this, "HoverArea");
  p.anim = part<AnimationPlayer>(*this, "AnimPlayer");
  p.hit = part<AnimationPlayer>(*this, "HitReactionPlayer");
  p.fx = part<AnimationPlayer>(*this, "SpriteFxPlayer");
  p.item = part<AnimationPlayer>(*this, "ItemAnimPlayer");
  // The rest pose is read once, before follow_reflection overwrites it. Reading it again later
  // would add the body's movement to the base each time.
  p.reflection_rest = p.reflection->position();
  p.reflection_scale = p.reflection->scale();
  p.reflection_alpha = p.reflection->modulate().a;
  // The label's text is already translated in refresh_level_label, so the label must not translate
  // it a second time.
  p.level_label->set_auto_translate(false);
  return p;
}

// These accessors go through parts(), so they also work before the visual enters the tree; the
// first one used creates the missing nodes.
Sprite2D& MonsterVisual::sprite() { return *parts().sprite; }
Sprite2D& MonsterVisual::reflection_sprite() { return *parts().reflection_sprite; }
Control& MonsterVisual::ui_container() { return *parts().ui; }
Label& MonsterVisual::level_label() { return *parts().level_label; }
StatsDisplay& MonsterVisual::stats_display() { return *parts().stats; }
MonsterStatusIcons& MonsterVisual::status_icons() { return *parts().status; }
MonsterAbilityCounter& MonsterVisual::ability_counter() { return *parts().counter; }
ProgressBar& MonsterVisual::cooldown_bar() { return *parts().cd_bar; }
AnimationPlayer& MonsterVisual::cd_bar_anim() { return *parts().cd_anim; }
AnimationPlayer& MonsterVisual::anim_player() { return *parts().anim; }
AnimationPlayer& MonsterVisual::hit_reaction_player() { return *parts().hit; }
AnimationPlayer& MonsterVisual::sprite_fx_anim_player() { return *parts().fx; }
AnimationPlayer& MonsterVisual::item_anim_player() { return *parts().item; }
Sprite2D& MonsterVisual::item_sprite() { return *parts().item_sprite; }
Sprite2D& MonsterVisual::merge_flash_sprite() { return *parts().merge_flash; }
Particles2D& MonsterVisual::burn_particles() { return *parts().burn; }
Particles2D& MonsterVisual::poison_particles() { return *parts().poison; }
Particles2D& MonsterVisual::shock_particles() { return *parts().shock; }
Node2D& MonsterVisual::shiny_particle_container() { return *parts().shiny; }
Control* MonsterVisual::hover_area() { return parts().hover; }

// ---- Lifecycle ----

void MonsterVisual::on_ready() {
  Parts& p = parts();
  // Connect once only: a second round of connections would run each handler twice per signal.
  if (_connected_parts) return;
  _connected_parts = true;
  NodeRef<MonsterVisual> self(this);
  // Turns a member function into a callback that holds the visual weakly and does nothing once it
  // is gone.
  auto to_self = [self](void (MonsterVisual::*handler)(const std::string&)) {
    return [self, handler](const std::string& name) {
      if (MonsterVisual* v = self.get()) (v->*handler)(name);
    };
  };
  _part_connections += p.anim->animation_finished.connect(to_self(&MonsterVisual::on_main_finished));
  _part_connections += p.item->animation_finished.connect(to_self(&MonsterVisual::on_item_finished));
  _part_connections += p.fx->animation_finished.connect(to_self(&MonsterVisual::on_sprite_fx_finished));
  _part_connections += p.hover->mouse_entered.connect([self] {
    if (MonsterVisual* v = self.get()) v->hovered.emit(v);
  });
  _part_connections += p.hover->mouse_exited.connect([self] {
    if (MonsterVisual* v = self.get()) v->unhovered.emit(v);
  });
  _part_connections += p.hover->gui_event.connect([self](const InputEvent& event) {
    if (MonsterVisual* v = self.get()) v->on_hover_input(event);
  });
}

// Entering the tree starts the idle animation again, each time at a new random point.
void MonsterVisual::on_enter_tree() {
  parts();
  set_process(true);
  play_idle_animation();
}

// ---- Binding ----

void MonsterVisual::set_data_source(std::nullptr_t) { bind(Kind::NONE, nullptr, nullptr); }
void MonsterVisual::set_data_source(MonsterRef monster) {
  if (!monster) return bind(Kind::NONE, nullptr, nullptr);
  bind(Kind::MONSTER, monster, nullptr);
}
void MonsterVisual::set_data_source(BattleUnitRef unit) {
  if (!unit) return bind(Kind::NONE, nullptr, nullptr);
  bind(Kind::UNIT, nullptr, unit);
}

// For a unit this is the creature it was made from. The result is null when nothing is bound or
// the source is gone, and otherwise keeps the creature alive while the caller holds it.
MonsterRef MonsterVisual::get_current_monster() const {
  if (_kind == Kind::MONSTER) return _monster.lock();
  if (_kind == Kind::UNIT)
    if (BattleUnitRef unit = _unit.lock()) return unit->source_monster;
  return nullptr;
}

BattleUnitRef MonsterVisual::get_battle_unit() const { return _kind == Kind::UNIT ? _unit.lock() : nullptr; }

void MonsterVisual::set_battle_run_data(const std::shared_ptr<RunData>& run) { _battle_run_data = run; }

// True only when something was bound and has since been destroyed. An unbound visual reports
// false, so process blanks it once and not on each frame.
bool MonsterVisual::source_vanished() const {
  if (_kind == Kind::MONSTER) return _monster.expired();
  if (_kind == Kind::UNIT) return _unit.expired();
  return false;
}

void MonsterVisual::unbind_signals() { _source_connections.clear(); }

// Switches the visual to a new source. Old connections go first, so the previous source cannot
// trigger anything here. Binding the same source again keeps held events and a running transform
// hold; a different source, or none, resets them.
void MonsterVisual::bind(Kind kind, const std::shared_ptr<MonsterInstance>& monster,
                         const std::shared_ptr<BattleUnit>& unit) {
  unbind_signals();
  const bool same = kind == _kind && kind != Kind::NONE &&
                    (kind == Kind::MONSTER ? _monster.lock() == monster : _unit.lock() == unit);
  if (!same) {
    _transform_hold = false;
    // A wind-up timer from the old source may still be running. The new number makes its callback
    // return without ending a hold that belongs to the new source.
    ++_windup_generation;
    _fx_after_transform.clear();
    _fx_after_transform_reset = false;
    clear_hold_state();
  }
  _kind = kind;
  // Kept as weak references: showing a creature or unit does not prolong its life.
  _monster = monster;
  _unit = unit;
  if (kind == Kind::NONE) {
    blank();
    return;
  }
  NodeRef<MonsterVisual> self(this);
  // Each handler checks the visual is alive; the source calls it only while it lives.
  auto on_stats = [self](double delay) {
    if (MonsterVisual* v = self.get()) v->on_stats_changed(delay);
  };
  auto on_buff = [self](const StatKey& stat, double delay) {
    if (MonsterVisual* v = self.get()) v->on_buff_applied(stat, delay);
  };
  auto on_transform = [self] {
    if (MonsterVisual* v = self.get()) v->on_transform_started();
  };
  if (monster) {
    _source_connections += monster->stats_changed.connect(on_stats);
    _source_connections += monster->buff_applied.connect(on_buff);
    _source_connections += monster->transform_started.connect(on_transform);
    _source_connections += monster->item_used.connect([self](const AssetPath& texture) {
      if (MonsterVisual* v = self.get()) v->on_item_used(texture);
    });
    _source_connections += monster->devour_triggered.connect([self](const std::vector<AssetPath>& textures, Vec2 dir) {
      if (MonsterVisual* v = self.get()) v->play_devour_animation(textures, dir);
    });
  } else {
    _source_connections += unit->stats_changed.connect(on_stats);
    _source_connections += unit->buff_applied.connect(on_buff);
    _source_connections += unit->transform_started.connect(on_transform);
    _source_connections += unit->gold_gained.connect([self](double delay) {
      if (MonsterVisual* v = self.get()) v->on_gold_gained(delay);
    });
    // Level changes in battle are announced by the creature behind the unit, so this connection
    // goes to source_monster.
    if (unit->source_monster)
      _source_connections += unit->source_monster->level_changed.connect([self](int) {
        // The creature outlives its unit: a visual whose unit is gone ignores it.
        if (MonsterVisual* v = self.get(); v && !v->source_vanished()) v->on_level_changed();
      });
  }
  // Undoes the hiding done by blank().
  set_visible(true);
  refresh_visuals();
}

// Clears picture, stats, icons and effects and hides the visual, so that nothing of the old source
// shows when another is bound.
void MonsterVisual::blank() {
  Parts& p = parts();
  p.sprite->set_texture("");
  p.reflection_sprite->set_texture("");
  p.shiny->set_visible(false);
  p.stats->clear();
  MonsterShimmer::apply(p.sprite->material().get(), nullptr);
  for (AnimationPlayer* player : {p.anim, p.hit, p.fx}) {
    // The reset pose is applied before stopping, so that no half-finished pose is left on the
    // sprite.
    player->apply_reset();
    player->stop();
  }
  _status_counts = {0, 0};
  p.status->refresh(_status_counts);
  p.counter->refresh({}, 0);
  set_visible(false);
}

// Forgets the held events but leaves _transform_hold alone; bind and release_visual_events deal
// with that themselves.
void MonsterVisual::clear_hold_state() {
  _hold_events = false;
  _held_stats.clear();
  _held_level_up = false;
  _held_transform = false;
  _held_refresh = false;
}

// ---- Redraw ----

void MonsterVisual::refresh_visuals() {
  if (_kind == Kind::NONE || _transform_hold) return;
  Parts& p = parts();
  MonsterRef monster;
  StatMap stats;
  if (_kind == Kind::UNIT) {
    BattleUnitRef unit = _unit.lock();
    if (!unit || !unit->source_monster) return;
    monster = unit->source_monster;
    stats = unit->get_current_stats_snapshot();
  } else {
    monster = _monster.lock();
    if (!monster) return;
    // current_stats supplies the keys and get_stat the values to show.
    for (const auto& entry : monster->current_stats()) stats.set(entry.first, monster->get_stat(entry.first));
    // The cooldown bar belongs to battle, so a run creature hides it; for a unit its visibility is
    // left as it was set.
    p.cd_bar->set_visible(false);
  }
  // Counts only redraws that got past the early returns above.
  ++_redraws;
  const AssetPath texture = monster->get_sprite_texture();
  // With no texture path, the previous picture stays.
  if (!texture.empty()) {
    p.sprite->set_texture(texture);
    p.reflection_sprite->set_texture(texture);
  }
  refresh_level_label(monster->level);
  p.shiny->set_visible(monster->is_shiny);
  for (Node* emitter : p.shiny->children())
    if (auto* particles = dynamic_cast<Particles2D*>(emitter))
      if (particles->emitting() != monster->is_shiny) particles->set_emitting(monster->is_shiny);
  MonsterShimmer::apply(p.sprite->material().get(), monster.get());
  p.stats->update(stats);
}

// Levels 1 to 4 use entries 0 to 3, and higher levels share the last one: level 6 gives
// LEVEL_COLORS[3]. Levels below 1 are white, which also avoids a negative index.
Color MonsterVisual::level_color(int level) {
  if (level < 1) return Color{1, 1, 1, 1};
  return LEVEL_COLORS[std::min(level, 4) - 1];
}

void MonsterVisual::refresh_level_label(int level) {
  Label& label = *parts().level_label;
  label.set_text(tr(LEVEL_LABEL_KEY, Dict{{"level", level}}));
  label.add_theme_color_override("font_color", level_color(level));
}

// ---- Switches ----

void MonsterVisual::flip_ui() {
  if (_ui_flipped) return;
  _ui_flipped = true;
  Control& ui = *parts().ui;
  const double width = ui.size().x;
  for (Node* child : ui.children()) {
    auto* c = dynamic_cast<Control*>(child);
    if (!c) continue;
    const Rect2 r = c->rect();
    // The space to the left becomes the space to the right: in a width of 100, a child at x 10
    // with width 30 moves to 100 - 10 - 30 = 60.
    c->set_position({width - r.position.x - r.size.x, r.position.y});
    if (auto* label = dynamic_cast<Label*>(c)) {
      // Text aligned to one edge moves to the other; centred text needs no change.
      if (label->horizontal_alignment() == HAlign::LEFT)
        label->set_horizontal_alignment(HAlign::RIGHT);
      else if (label->horizontal_alignment() == HAlign::RIGHT)
        label->set_horizontal_alignment(HAlign::LEFT);
    }
  }
}

void MonsterVisual::keep_glyphs_upright() {
  // An owner may mirror a whole side (its sprites face the other way); the
  // interface then turns back so that its texts never read backwards.
  Control& ui = *parts().ui;
  // A negative determinant means an odd number of axes is mirrored, which a rotation alone cannot
  // cause.
  const bool mirrored_parent = global_transform().determinant() < 0;
  const double want = mirrored_parent ? -1.0 : 1.0;
  if (ui.scale().x != want) {
    // The pivot is half the width, so the interface turns around its own middle and does not jump
    // sideways.
    ui.set_pivot_offset({ui.size().x / 2, 0});
    ui.set_scale({want, 1});
  }
}

void MonsterVisual::set_sprite_visible(bool visible) {
  Parts& p = parts();
  p.sprite->set_visible(visible);
  p.reflection_sprite->set_visible(visible);
  p.ui->set_visible(visible);
}

// A const method cannot create the parts, so before their first use the answer is false.
bool MonsterVisual::is_sprite_visible() const { return _parts && _parts->sprite->visible(); }

void MonsterVisual::set_cd_bar_visible(bool visible) { parts().cd_bar->set_visible(visible); }

void MonsterVisual::set_shiny_particles_local(bool local) {
  for (Node* child : parts().shiny->children())
    if (auto* particles = dynamic_cast<Particles2D*>(child)) particles->settings().local_coords = local;
}

// ---- Every frame ----

void MonsterVisual::process(double delta) {
  if (source_vanished()) set_data_source(nullptr);
  Parts& p = parts();
  update_level_flash(delta);
  // Level-up and "transform" both use the flash sprite. It is hidden only when neither is running,
  // so neither leaves it lit for the other to clean up.
  if (p.merge_flash->visible() && !_level_up_flashing && !p.fx->is_playing("transform")) p.merge_flash->set_visible(false);
  update_ability_counter();
  update_battle_hud();
  follow_reflection();
  keep_glyphs_upright();
}

// Shows the ability's counter when it has an icon and a positive value, and otherwise the
// creature's armed charge badge. Without a creature the counter is cleared.
void MonsterVisual::update_ability_counter() {
  MonsterAbilityCounter& counter = *parts().counter;
  MonsterRef monster = get_current_monster();
  if (!monster) {
    counter.refresh({}, 0);
    return;
  }
  std::string_view icon;
  int value = 0;
  if (const std::shared_ptr<Ability>& ability = monster->ability_instance) {
    // Compares ownership instead of locking the weak handle: if neither comes before the other,
    // both refer to the same ability. The icon is then fetched only when the ability changes.
    const bool same = !_counter_ability.owner_before(ability) && !ability.owner_before(_counter_ability) &&
                      !_counter_ability.expired();
    if (!same) {
      _counter_ability = ability;
      _counter_icon = ability->get_counter_icon();
    }
    if (!_counter_icon.empty()) {
      RunData* run = nullptr;
      // Declared outside the branch, so that the battle's run stays alive until get_counter_value
      // has used the plain pointer taken from it.
      std::shared_ptr<RunData> battle_run;
      if (_kind == Kind::MONSTER) {
        // A creature outside battle reads the manager's run, and a unit the one given to
        // set_battle_run_data. Either may be missing, so the ability can receive a null run.
        if (RunManager* manager = RunManager::find()) run = manager->data().get();
      } else {
        battle_run = _battle_run_data.lock();
        run = battle_run.get();
      }
      icon = _counter_icon;
      value = ability->get_counter_value(*monster, run);
    }
  }
  if (icon.empty() || value <= 0) std::tie(icon, value) = MonsterAbilityCounter::armed_charge_badge(*monster);
  counter.refresh(icon, value);
}

// Updates the cooldown bar and status icons of a living unit. A dead unit, or anything that is not
// a unit, shows zero counts, and its bar is not touched here.
void MonsterVisual::update_battle_hud() {
  Parts& p = parts();
  BattleUnitRef unit = get_battle_unit();
  if (unit && !unit->is_dead()) {
    // Whole hundredths on both sides, so that 1.07 s of 1.1 s is 3 short and
    // not a rounding error more.
    const auto max = static_cast<int64_t>(std::llround(unit->get_stat(Stat::COOLDOWN) * 100.0));
    const auto value = static_cast<int64_t>(std::llround(unit->cooldown_progress * 100.0));
    p.cd_bar->set_max(static_cast<double>(max));
    p.cd_bar->set_value(static_cast<double>(value));
    if (max - value <= FILLED_UP_MARGIN && p.cd_anim->has_animation("filled_up")) p.cd_anim->play("filled_up");
    // Protect comes first, then silence as 0 or 1; the zero pairs elsewhere follow the same order.
    _status_counts = {unit->protect, unit->is_silenced() ? 1 : 0};
  } else {
    _status_counts = {0, 0};
  }
  p.status->refresh(_status_counts);
}

void MonsterVisual::follow_reflection() {
  // The reflection copies the body's pose, mirrored across the ground line.
  Parts& p = parts();
  const Vec2 pos = p.body->position();
  const Vec2 s = p.body->scale();
  // Sideways movement is copied and vertical movement is reversed and squashed. With a rest at (0,
  // 40) and a vertical scale of -0.5, a body at (3, -10) puts the reflection at (3, 45).
  p.reflection->set_position(p.reflection_rest + Vec2{pos.x, -pos.y * std::abs(p.reflection_scale.y)});
  // A mirrored picture turns the other way.
  p.reflection->set_rotation(-p.body->rotation());
  p.reflection->set_scale({p.reflection_scale.x * s.x, p.reflection_scale.y * s.y});
  Color tint = p.body->modulate();
  // The two alphas multiply, so a body fading to 0.5 halves the reflection from its own resting
  // strength.
  tint.a *= p.reflection_alpha;
  p.reflection->set_modulate(tint);
}

// ---- Hover ----

void MonsterVisual::on_hover_input(const InputEvent& event) {
  // Only the press of the right button counts, so one click gives one request.
  if (event.type == InputEventType::MOUSE_BUTTON && event.pressed &&
      event.button == static_cast<int>(MouseButton::RIGHT))
    inspect_requested.emit(this);
}

// ---- Reactions to the source ----

void MonsterVisual::after(double seconds, std::function<void(MonsterVisual&)> fn) {
  auto tween = create_tween();
  tween->tween_interval(seconds);
  NodeRef<MonsterVisual> self(this);
  tween->tween_callback([self, fn = std::move(fn)] {
    if (MonsterVisual* v = self.get()) fn(*v);
  });
}

void MonsterVisual::on_stats_changed(double delay) {
  // Holding is checked before the delay. A held event loses its delay, because
  // release_visual_events decides when it plays.
  if (_hold_events) {
    _held_refresh = true;
    return;
  }
  // A delay of zero or less reacts at once, within the signal call.
  if (delay <= 0) {
    refresh_visuals();
    return;
  }
  after(delay, [](MonsterVisual& v) { v.refresh_visuals(); });
}

void MonsterVisual::on_buff_applied(const StatKey& stat, double delay) {
  if (_hold_events) {
    // Each stat is held once, in order of first arrival, so a stat raised three times during a
    // hold gives a single pop-up.
    if (std::find(_held_stats.begin(), _held_stats.end(), stat) == _held_stats.end()) _held_stats.push_back(stat);
    return;
  }
  if (delay <= 0) {
    play_buff_animation(stat);
    return;
  }
  after(delay, [stat](MonsterVisual& v) { v.play_buff_animation(stat); });
}

void MonsterVisual::on_level_changed() {
  if (_hold_events) {
    _held_level_up = true;
    return;
  }
  play_level_up_animation();
}

void MonsterVisual::on_transform_started() {
  if (_hold_events) {
    _held_transform = true;
    // Set already while holding, so that a redraw before the release still shows the old form.
    _transform_hold = true;
    return;
  }
  run_transform_reaction();
}

// Starts the transform effect and blocks redraws until TRANSFORM_WINDUP has passed, then shows the
// new form.
void MonsterVisual::run_transform_reaction() {
  play_transform_animation();
  _transform_hold = true;
  // Only the latest wind-up ends the hold: an earlier one that ends while a
  // later effect still winds up must not show the final form early.
  const uint64_t windup = ++_windup_generation;
  after(TRANSFORM_WINDUP, [windup](MonsterVisual& v) {
    if (v._windup_generation != windup) return;
    v._transform_hold = false;
    v.refresh_visuals();
  });
}

// Gold effects are not collected by a hold; they play even while other events wait.
void MonsterVisual::on_gold_gained(double delay) {
  if (delay <= 0) {
    play_gold_gain_animation();
    return;
  }
  after(delay, [](MonsterVisual& v) { v.play_gold_gain_animation(); });
}

// One item is shown at a time. Further ones queue up, and on_item_finished starts them in the
// order they were used.
void MonsterVisual::on_item_used(const AssetPath& texture) {
  if (parts().item->is_playing("use_item")) {
    _item_anim_queue.push_back(texture);
    return;
  }
  play_item(texture);
}

void MonsterVisual::play_item(const AssetPath& texture) {
  Parts& p = parts();
  p.item_sprite->set_texture(texture);
  p.item->play("use_item");
}

void MonsterVisual::on_item_finished(const std::string& name) {
  if (name != "use_item" || _item_anim_queue.empty()) return;
  const AssetPath next = _item_anim_queue.front();
  // The entry is removed before it plays, so each queued item is shown once.
  _item_anim_queue.erase(_item_anim_queue.begin());
  play_item(next);
}

// ---- Held events ----

void MonsterVisual::hold_visual_events() { _hold_events = true; }

// Ends the hold and plays what was collected. A transform comes first and brings its own later
// redraw; without one, a held stat change or level-up redraws at once. A level-up then takes the
// place of the held buff pop-ups, which are dropped. Without a hold the call does nothing.
void MonsterVisual::release_visual_events() {
  if (!_hold_events) return;
  // The held events are copied out before clear_hold_state erases them.
  const std::vector<StatKey> stats = std::move(_held_stats);
  const bool level_up = _held_level_up;
  const bool transform = _held_transform;
  const bool refresh = _held_refresh;
  clear_hold_state();
  if (transform) {
    _transform_hold = false;
    run_transform_reaction();
  } else if (refresh || level_up) {
    refresh_visuals();
  }
  if (level_up) {
    play_level_up_animation();
    return;
  }
  if (stats.empty()) return;
  play_buff_animation(stats.front());
  if (stats.size() == 1) return;
  auto tween = create_tween();
  NodeRef<MonsterVisual> self(this);
  // The tween's steps run one after another, so with three stats the pop-ups come at 0, 1 and 2
  // times HELD_POP_STAGGER.
  for (size_t i = 1; i < stats.size(); ++i) {
    tween->tween_interval(HELD_POP_STAGGER);
    tween->tween_callback([self, stat = stats[i]] {
      if (MonsterVisual* v = self.get()) v->play_buff_animation(stat);
    });
  }
}

// ---- Body animations ----

void MonsterVisual::finish_entrance() {
  AnimationPlayer& anim = *parts().anim;
  if (!anim.is_playing("entrance")) return;
  anim.seek(anim.current_length(), true);
}

void MonsterVisual::play_idle_animation() {
  finish_entrance();
  AnimationPlayer& anim = *parts().anim;
  if (!anim.play("idle")) return;
  // A random point of the breath, so that creatures side by side do not breathe in step.
  anim.seek(unseeded_rng().randf() * anim.current_length(), true);
}

void MonsterVisual::play_entrance_animation() { parts().anim->play("entrance"); }

// Gives 0 when the parts are not built yet or the scene has no entrance, so a caller waiting for
// this time does not wait.
double MonsterVisual::get_entrance_length() const {
  if (!_parts) return 0.0;
  const Animation* entrance = _parts->anim->animation("entrance");
  return entrance ? entrance->length : 0.0;
}

void MonsterVisual::play_attack_animation() {
  finish_entrance();
  parts().anim->play("attack");
}

void MonsterVisual::play_shoot_animation() {
  finish_entrance();
  parts().anim->play("shoot");
}

void MonsterVisual::play_support_animation() {
  finish_entrance();
  parts().anim->play("support");
}

void MonsterVisual::play_death_animation() {
  finish_entrance();
  parts().anim->play("death");
}

void MonsterVisual::play_hit_reaction() { parts().hit->play("hit_reaction"); }

void MonsterVisual::play_revive_animation() {
  AnimationPlayer& anim = *parts().anim;
  // Clears the pose that death left behind; "placed" then leads back to idle through
  // on_main_finished.
  anim.apply_reset();
  anim.play("placed");
}

void MonsterVisual::play_placed_animation() {
  ++_placed_plays;
  // Starts from the beginning even if it is already playing, so that each placing is seen.
  parts().anim->play_from_start("placed");
}

bool MonsterVisual::is_placed_playing() { return parts().anim->is_playing("placed"); }

void MonsterVisual::on_main_finished(const std::string& name) {
  if (is_back_to_idle(name)) parts().anim->play_from_start("idle");
}

// ---- Sprite effects ----

void MonsterVisual::play_transform_animation() { parts().fx->play_from_start("transform"); }

// Plays a sprite effect, or stores it while a transform runs, because both use the same player and
// the effect would cut the transform short.
void MonsterVisual::request_sprite_fx(const std::string& name, bool from_start) {
  AnimationPlayer& fx = *parts().fx;
  if (fx.is_playing("transform")) {
    // One effect waits for the transform to end; a later one replaces it.
    _fx_after_transform = name;
    _fx_after_transform_reset = from_start;
    return;
  }
  if (from_start)
    fx.play_from_start(name);
  else
    fx.play(name);
}

void MonsterVisual::on_sprite_fx_finished(const std::string& name) {
  if (name != "transform" || _fx_after_transform.empty()) return;
  const std::string deferred = std::move(_fx_after_transform);
  const bool reset = _fx_after_transform_reset;
  // The waiting entry is emptied before the new request, so that anything stored during that
  // request is kept.
  _fx_after_transform.clear();
  _fx_after_transform_reset = false;
  request_sprite_fx(deferred, reset);
}

void MonsterVisual::play_gold_gain_animation() { request_sprite_fx("gain_gold", false); }

// A multiplier stat is shown as the stat it multiplies; a negative base means the stat is not a
// multiplier and stands for itself.
StatKey MonsterVisual::display_stat(const StatKey& stat) {
  const int base = Stat::multiplier_base_of(stat);
  return base >= 0 ? StatKey(base) : stat;
}

std::string MonsterVisual::buff_text(const StatKey& stat) {
  const StatKey shown = display_stat(stat);
  const std::string_view key = Stat::name_key(shown);
  if (key.empty()) return {};
  // A shorter cooldown is the gain.
  return (shown == Stat::COOLDOWN ? "-" : "+") + tr(key);
}

// The signs are the reverse of buff_text, so a longer cooldown shows a plus. A stat without a name
// gives empty text, and callers then show no pop-up.
std::string MonsterVisual::debuff_text(const StatKey& stat) {
  const StatKey shown = display_stat(stat);
  const std::string_view key = Stat::name_key(shown);
  if (key.empty()) return {};
  return (shown == Stat::COOLDOWN ? "+" : "-") + tr(key);
}

void MonsterVisual::play_buff_animation(const StatKey& stat) {
  // The sprite effect plays even for a stat without a name; only the pop-up depends on the text.
  request_sprite_fx("buff", true);
  const std::string text = buff_text(stat);
  if (text.empty()) return;
  popup(text, Color::from_hex(Stat::color(display_stat(stat))));
}

void MonsterVisual::play_debuff_popup(const StatKey& stat) {
  const std::string text = debuff_text(stat);
  if (!text.empty()) popup(text, DEBUFF_POPUP_COLOR);
}

// Without an effects manager nothing is shown, and the callers need no check of their own.
void MonsterVisual::popup(const std::string& text, const Color& color) {
  // The word rises with the creature's interface, and hides with it.
  if (effects::EffectsManager* fx = effects::EffectsManager::find())
    fx->play_buff_popup(global_position() + POPUP_OFFSET, text, color, parts().ui);
}

// ---- Level-up ----

void MonsterVisual::play_level_up_animation() {
  Parts& p = parts();
  _level_up_flashing = true;
  _level_flash_elapsed = 0.0;
  p.merge_flash->set_frame(1);
  p.merge_flash->set_visible(true);
  if (SignalBus* bus = SignalBus::find()) bus->impact_requested.emit(LEVEL_UP_IMPACT);
  popup(tr(LEVEL_UP_KEY), LEVEL_UP_COLOR);
}

void MonsterVisual::update_level_flash(double delta) {
  if (!_level_up_flashing) return;
  // Frames 1, 0, 2 and 3, a tenth of a second each, then gone.
  static constexpr int FRAMES[] = {1, 0, 2, 3};
  _level_flash_elapsed += delta;
  // At 0.25 seconds the step is 2, which shows frame 2. The small addition guards against
  // rounding: 0.3 / 0.1 comes out just under 3 and would otherwise stay on step 2.
  const int step = static_cast<int>(std::floor(_level_flash_elapsed / LEVEL_FLASH_STEP + 1e-9));
  Sprite2D& flash = *parts().merge_flash;
  // Checked before FRAMES is read: a long frame can push the step past the last entry.
  if (step >= 4) {
    flash.set_visible(false);
    _level_up_flashing = false;
    return;
  }
  if (flash.frame() != FRAMES[step]) flash.set_frame(FRAMES[step]);
}

// ---- Particles ----

void MonsterVisual::play_burn_particles() { parts().burn->restart(); }
void MonsterVisual::play_poison_particles() { parts().poison->restart(); }
void MonsterVisual::set_shock_particles_emitting(bool emitting) { parts().shock->set_emitting(emitting); }

// ---- Devour ----

void MonsterVisual::play_devour_animation(const std::vector<AssetPath>& textures, Vec2 from_dir) {
  if (textures.empty()) return;
  Pcg32& rng = unseeded_rng();
  const double n = static_cast<double>(textures.size());
  const bool directed = from_dir != Vec2{};
  const double base = directed ? std::atan2(from_dir.y, from_dir.x) : -TAU / 4;
  const double sector = TAU / n;
  // Drops the handles of ghosts already freed, so the list does not grow with each meal.
  std::erase_if(_ghosts, [](const NodeRef<Sprite2D>& g) { return !g; });
  for (size_t i = 0; i < textures.size(); ++i) {
    if (textures[i].empty()) continue;
    const double at = static_cast<double>(i);
    double angle = 0;
    if (directed) {
      // Three ghosts start at the base angle minus half the arc, at the base, and plus half the
      // arc. A single one takes the base itself, which avoids dividing by n - 1 = 0.
      const double slot =
          textures.size() == 1 ? base : base - DEVOUR_DIRECTED_ARC / 2 + DEVOUR_DIRECTED_ARC / (n - 1) * at;
      angle = slot + rng.randf_range(-0.12, 0.12);
    } else {
      // Four ghosts get quarter-turn sectors. The shift is at most 0.4 of a sector either way, so
      // neighbours cannot change places.
      angle = base + sector * at + rng.randf_range(-0.4, 0.4) * sector;
    }
    const double distance = DEVOUR_RING_RADIUS + rng.randf_range(-5, 5);
    auto made = std::make_unique<Sprite2D>();
    made->set_name("DevourGhost");
    made->set_texture(textures[i]);
    made->set_z_index(2);
    made->set_rotation(rng.randf_range(0, TAU));
    // Starts at zero size, so the ghost stays unseen until its delay has passed.
    made->set_scale({0, 0});
    made->set_position(DEVOUR_CENTRE + Vec2{std::cos(angle), std::sin(angle)} * distance);
    Sprite2D* ghost = add_child(std::move(made));
    _ghosts.emplace_back(ghost);
    const double delay = DEVOUR_STAGGER * at;
    // The tween belongs to the ghost, not to the visual. Its steps run in order: wait, grow, then
    // move to the centre.
    auto flight = ghost->create_tween();
    flight->tween_interval(delay);
    flight->tween_property(ghost, "scale", Vec2{0.8, 0.8}, DEVOUR_APPEAR_DURATION)
        .set_trans(Trans::BACK)
        .set_ease(Ease::OUT);
    flight->tween_property(ghost, "position", DEVOUR_CENTRE, DEVOUR_SUCK_DURATION)
        .set_trans(Trans::CUBIC)
        .set_ease(Ease::IN);
    // Shrinks together with the move, so the ghost vanishes as it arrives.
    flight->parallel()
        .tween_property(ghost, "scale", Vec2{0, 0}, DEVOUR_SUCK_DURATION)
        .set_trans(Trans::CUBIC)
        .set_ease(Ease::IN);
    NodeRef<Sprite2D> weak(ghost);
    flight->tween_callback([weak] {
      if (Sprite2D* g = weak.get()) g->queue_free();
    });
    const double turn = (rng.randf() < 0.5 ? -1.0 : 1.0) * TAU * DEVOUR_SPIN_TURNS;
    // A second tween, so that the spin runs alongside the flight. It has the same delay, and its
    // length is the sum of both phases, so the two end together.
    auto spin = ghost->create_tween();
    spin->tween_interval(delay);
    spin->tween_property(ghost, "rotation", ghost->rotation() + turn, DEVOUR_APPEAR_DURATION + DEVOUR_SUCK_DURATION);
  }
}

// Lists the ghosts still in flight. One that has arrived is left out even though its node exists
// until the queued deletion happens.
std::vector<Sprite2D*> MonsterVisual::devour_ghosts() const {
  std::vector<Sprite2D*> out;
  for (const NodeRef<Sprite2D>& g : _ghosts)
    if (Sprite2D* ghost = g.get(); ghost && !ghost->is_queued_for_deletion()) out.push_back(ghost);
  return out;
}

}  // namespace kelvari
