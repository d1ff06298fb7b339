// What the battle view shows of the watched battle's events: casts, knockouts
// and revivals, status ticks, trinket grants, sudden death, the projectiles of
// abilities, and the start hold of the start-of-battle beats. All of it goes
// through the effects service and the creature visuals; every random choice is
// the unseeded generator's.

#include <algorithm>
#include <cmath>

#include "engine/core/random.h"
#include "engine/core/translation.h"
#include "engine/render/texture.h"
#include "engine/scene/tween.h"
#include "game/database/game_database.h"
#include "game/presentation/battle/battle_view.h"
#include "game/presentation/battle/battle_widgets.h"
#include "game/presentation/board/monster_visual.h"
#include "game/presentation/effects/effects_manager.h"
#include "game/presentation/widgets/common/confirm_popup.h"

namespace kelvari {

namespace {

// Types outside this list, heal and shield among them, do not count as a blow: they pick no enemy
// target and show no hit.
bool is_harmful(const std::string& type) {
  return type == "damage" || type == "poison" || type == "burn" || type == "shock";
}

// The initial values serve as the fallback look: a neutral melee blow with no scene overrides.
struct AttackLook {
  AttackStyle style = AttackStyle::MELEE;
  VfxElement element = VfxElement::NEUTRAL;
  effects::Scene projectile;
  effects::Scene projectile_hit;
  effects::Scene swing;
  effects::Scene hit;
};

// A missing visual, unit, source creature or species record gives the fallback look, so callers
// can use the result without checking it.
AttackLook look_of(const MonsterVisual* visual) {
  AttackLook look;
  if (!visual) return look;
  const BattleUnitRef unit = visual->get_battle_unit();
  if (!unit || !unit->source_monster || !unit->source_monster->data) return look;
  const MonsterSpeciesData& species = *unit->source_monster->data;
  look.style = species.attack_style;
  look.element = species.element_visual;
  look.projectile = effects::EffectsManager::scene(species.override_projectile);
  look.projectile_hit = effects::EffectsManager::scene(species.override_projectile_hit_fx);
  look.swing = effects::EffectsManager::scene(species.override_swing_fx);
  look.hit = effects::EffectsManager::scene(species.override_hit_fx);
  return look;
}

}  // namespace

// Shrinks the damage numbers of fast casters. The rate is casts divided by cooldown, and the
// result is its inverse held between 0.25 and 1. One cast on a cooldown of 0.5 is a rate of 2 and
// gives 0.5; a rate of 4 or more stays at 0.25. The inner floors keep a zero cooldown or zero
// casts from dividing by zero.
double BattleView::damage_scale_suppression(const ActionUnitData& unit_data) {
  const double rate = unit_data.cast_count / std::max(0.1, unit_data.cooldown);
  return std::clamp(DMG_SCALE_SUPPRESS_REF / std::max(0.01, rate), DMG_SCALE_SUPPRESS_FLOOR, 1.0);
}

// Grows in a straight line from 1.0 at `low` to 1 + 1.5 * factor at `high`, and is flat outside
// that range. Damage of 1025 lies halfway between 50 and 2000, so it gives 1.75 at factor 1 and
// 1.375 at factor 0.5.
double BattleView::hit_number_scale(const std::string& type, double value, double factor) {
  double low = 10.0;
  double high = 100.0;
  if (type == "damage") {
    low = 50.0;
    high = 2000.0;
  }
  return 1.0 + 1.5 * factor * std::clamp((value - low) / (high - low), 0.0, 1.0);
}

// Splits one cast in two: heals and shields are shown on the caster's own team, harmful effects as
// a single blow on the other team. Both halves can come from the same cast.
void BattleView::on_action_event(const ActionUnitData& unit_data, const EffectsSummary& effects) {
  effects::EffectsManager* fx = effects::EffectsManager::find();
  EffectsSummary harmful;
  bool healing = false;
  bool shielding = false;
  for (const CastEffect& e : effects) {
    if (is_harmful(e.type)) harmful.push_back(e);
    healing = healing || e.type == "heal";
    shielding = shielding || e.type == "shield";
  }
  // Any value but 1 counts as team 0, which keeps `1 - team` below a valid index into the two team
  // containers.
  const int team = unit_data.team == 1 ? 1 : 0;
  MonsterVisual* caster = get_visual(team, unit_data.slot);
  const AttackLook look = look_of(caster);
  if (caster) {
    // A cast that both heals and harms takes the attack or shoot animation; support is for casts
    // without a harmful effect, including an empty list.
    if (harmful.empty())
      caster->play_support_animation();
    else if (look.style == AttackStyle::PROJECTILE)
      caster->play_shoot_animation();
    else
      caster->play_attack_animation();
  }
  Pcg32& rng = unseeded_rng();
  if (healing)
    for (MonsterVisual* ally : visible_visuals(team)) {
      // The position is copied at cast time, so the delayed effect needs no reference to the
      // creature and plays where it stood.
      const Vec2 at = ally->global_position();
      after(DISPLAY_DELAY, [at] {
        if (auto* f = effects::EffectsManager::find()) f->play_heal_fx(at);
      });
    }
  if (shielding)
    for (MonsterVisual* ally : visible_visuals(team)) {
      const Vec2 at = ally->global_position();
      // Each ally draws its own delay around DISPLAY_DELAY, so the shield effects do not all
      // appear at once.
      after(rng.randf_range(0.25, 0.35), [at] {
        if (auto* f = effects::EffectsManager::find()) f->play_shield_fx(at);
      });
    }
  if ((healing || shielding) && caster && caster->visible()) {
    // The jitter is drawn once for the whole cast, so its numbers stay in one column.
    const Vec2 base = caster->global_position() + Vec2{rng.randf_range(-10.0, 10.0), rng.randf_range(-10.0, 0.0)};
    int k = 0;
    for (const CastEffect& e : effects) {
      if (e.type != "heal" && e.type != "shield") continue;
      // The first number sits 15 above the base, the second on it, the third 15 below, appearing
      // after 0.3, 0.4 and 0.5 s.
      const Vec2 at = base + Vec2{0, -15.0 + 15.0 * k};
      const std::string text = "+" + std::to_string(static_cast<int64_t>(e.val));
      const Color colour = number_colour(e.type);
      after(DISPLAY_DELAY + NUMBER_STEP * k, [at, text, colour] {
        if (auto* f = effects::EffectsManager::find()) f->play_damage_popup(at, text, colour, 1.0);
      });
      // Counts only the numbers shown, so a harmful effect in between leaves no gap in the column
      // or the timing.
      ++k;
    }
  }
  if (harmful.empty()) return;
  const double factor = damage_scale_suppression(unit_data);

  const int target_team = 1 - team;
  const std::vector<MonsterVisual*> enemies = visible_visuals(target_team);
  NodeRef<MonsterVisual> target;
  Vec2 point;
  if (!enemies.empty()) {
    // The upper bound is inclusive, hence size - 1. One creature takes the whole blow on screen,
    // whatever the number of harmful effects.
    MonsterVisual* chosen = enemies[static_cast<size_t>(rng.randi_range(0, static_cast<int64_t>(enemies.size()) - 1))];
    target = NodeRef<MonsterVisual>(chosen);
    point = chosen->global_position();
  } else {
    // Nobody to aim at: the blow still lands on the enemy's side of the field.
    const int slot = static_cast<int>(rng.randi_range(0, SLOTS - 1));
    const Node2D& container = *_teams[static_cast<size_t>(target_team)];
    if (slot < static_cast<int>(container.child_count()))
      if (auto* cell = node_cast<Node2D>(container.child(slot))) point = cell->global_position();
  }
  point += Vec2{rng.randf_range(-20.0, 20.0), rng.randf_range(-30.0, 30.0)};
  // Without a caster visual the blow starts where it lands.
  const Vec2 start = caster ? caster->global_position() : point;
  if (!fx) return;
  if (look.style == AttackStyle::PROJECTILE) {
    // The flight lasts DISPLAY_DELAY, so a projectile lands at the same moment as a melee hit. The
    // effects service runs this callback, not `after`, so the check for a newer record has to be
    // wrapped around it here.
    fx->fire_projectile_for_element(
        start, point, DISPLAY_DELAY, look.element,
        for_this_record([this, target, point, harmful, factor, element = look.element, hit = look.projectile_hit] {
          if (auto* f = effects::EffectsManager::find()) f->play_proj_hit_fx_for_element(point, element, hit);
          apply_hit_and_damage(target, point, harmful, factor);
        }),
        look.projectile);
    return;
  }
  // The swing starts 0.1 s before the hit below.
  after(SWING_DELAY, [start, point, element = look.element, swing = look.swing] {
    if (auto* f = effects::EffectsManager::find()) f->play_swing_fx_for_element(start, point, element, swing);
  });
  after(DISPLAY_DELAY, [this, target, point, harmful, factor, element = look.element, hit = look.hit] {
    if (auto* f = effects::EffectsManager::find()) f->play_hit_fx_for_element(point, element, hit);
    apply_hit_and_damage(target, point, harmful, factor);
  });
}

// Runs at the moment of impact. The target may be empty or gone by then; the reaction is skipped,
// but the numbers still appear at the point.
void BattleView::apply_hit_and_damage(const NodeRef<MonsterVisual>& target, Vec2 point, const EffectsSummary& harmful,
                                      double factor) {
  if (MonsterVisual* visual = target.get()) visual->play_hit_reaction();
  for (size_t k = 0; k < harmful.size(); ++k) {
    const CastEffect& e = harmful[k];
    // Numbers run downward from 5 above the point: -5, 5, 15, each 0.1 s after the one before.
    const Vec2 at = point + Vec2{0, -5.0 + 10.0 * static_cast<double>(k)};
    const std::string text = std::to_string(static_cast<int64_t>(e.val));
    const Color colour = number_colour(e.type);
    const double scale = hit_number_scale(e.type, e.val, factor);
    auto show = [at, text, colour, scale] {
      if (auto* f = effects::EffectsManager::find()) f->play_damage_popup(at, text, colour, scale);
    };
    // The caller has already waited for the impact, so the first number appears together with the
    // hit reaction.
    if (k == 0)
      show();
    else
      after(NUMBER_STEP * static_cast<double>(k), show);
  }
}

// ---- Knockouts and revivals ----

void BattleView::kill_death_tween(const std::string& key) {
  // Stops the tween before forgetting it; erasing the entry alone need not stop it. A slot without
  // a pending death is left as it is.
  if (auto it = _pending_death_tweens.find(key); it != _pending_death_tweens.end()) {
    if (it->second) it->second->kill();
    _pending_death_tweens.erase(it);
  }
}

void BattleView::play_death_animation(int team_id, int slot_idx) {
  const std::string key = slot_key(team_id, slot_idx);
  if (_start_hold) {
    // Wrapped now rather than at release, so a knockout held for an older record is dropped. A
    // second knockout of the same slot replaces the first and takes a later place in the order.
    _held_knockouts[key] = Held{++_held_order, for_this_record([this, team_id, slot_idx] { run_death(team_id, slot_idx); })};
    return;
  }
  run_death(team_id, slot_idx);
}

// Starts the wait before the fall without looking at the start hold, which lets the release
// functions run held knockouts while the hold is still on.
void BattleView::run_death(int team_id, int slot_idx) {
  MonsterVisual* visual = get_visual(team_id, slot_idx);
  if (!visual || !visual->is_inside_tree()) return;
  const std::string key = slot_key(team_id, slot_idx);
  // Keeps one pending death per slot; otherwise an earlier tween would still fire and erase the
  // newer one's entry.
  kill_death_tween(key);
  auto tween = visual->create_tween();
  tween->tween_interval(DEATH_DELAY);
  tween->tween_callback(for_this_record([this, key, ref = NodeRef<MonsterVisual>(visual)] {
    if (MonsterVisual* v = ref.get()) v->play_death_animation();
    _pending_death_tweens.erase(key);
  }));
  _pending_death_tweens[key] = tween;
}

// Cancels the knockout in both places it can wait, the tween and the start hold. A creature
// knocked out at 0 s and revived at 0.2 s would otherwise fall at 0.4 s, after its revival. The
// revival itself is not held.
void BattleView::play_revive_animation(int team_id, int slot_idx) {
  const std::string key = slot_key(team_id, slot_idx);
  kill_death_tween(key);
  _held_knockouts.erase(key);
  if (MonsterVisual* visual = get_visual(team_id, slot_idx)) visual->play_revive_animation();
}

// ---- Status ticks, grants, sudden death, ability projectiles ----

void BattleView::play_status_tick_visuals(int team_id, const std::string& type) {
  if (type != "burn" && type != "poison") return;
  after(DISPLAY_DELAY, [this, team_id, type] {
    // The creatures are looked up after the delay, so one hidden in the meantime gets no
    // particles.
    for (MonsterVisual* visual : visible_visuals(team_id)) {
      if (type == "burn")
        visual->play_burn_particles();
      else
        visual->play_poison_particles();
    }
  });
}

void BattleView::play_trinket_grant_visual(int team_id, int slot_index, const std::string& trinket_id) {
  MonsterVisual* visual = get_visual(team_id, slot_index);
  const GameDatabase* db = GameDatabase::find();
  const TrinketRef trinket = db ? db->get_trinket_by_id(trinket_id) : nullptr;
  if (!visual || !trinket || trinket->icon.empty()) return;
  std::shared_ptr<Texture> icon = TextureCache::instance().get(trinket->icon);
  if (!icon) return;
  // Read before any hold, so a held grant plays where the creature stood when it was granted.
  const Vec2 at = visual->global_position();
  auto grant = [at, icon] {
    if (auto* fx = effects::EffectsManager::find()) fx->play_trinket_grant(at, icon);
  };
  if (_start_hold)
    _held_start_visuals.push_back(for_this_record(grant));
  else
    grant();
}

void BattleView::start_sudden_death() {
  show_speech(tr("ui.sudden_death.label") + " " + tr("ui.sudden_death.description"), true);
  _sandstorm->start();
}

void BattleView::on_sudden_death_countdown(int seconds) {
  const std::string text = tr("ui.sudden_death.countdown", Dict{{"seconds", seconds}});
  // From five seconds up, each call presents the message anew and restarts the box's animation; at
  // four and below only the text changes, so the box does not replay its entrance every second.
  if (seconds >= 5) {
    show_speech(text, true);
    if (auto* anim = battle_animation(*_dialogue); anim && anim->has_animation("show")) anim->play_from_start("show");
  } else {
    _dialogue->set_text(text);
  }
}

// Shows the flight and the hit effect only, with no hit reaction or number. Nothing is shown
// unless both units have a visual.
void BattleView::on_custom_ability_projectile(const BattleUnitRef& source, const BattleUnitRef& target,
                                              const std::string& proj_scene, const std::string& hit_scene) {
  MonsterVisual* from = get_unit_visual(source.get());
  MonsterVisual* to = get_unit_visual(target.get());
  auto* fx = effects::EffectsManager::find();
  if (!from || !to || !fx) return;
  const Vec2 end = to->global_position();
  fx->fire_projectile(effects::EffectsManager::scene(proj_scene), from->global_position(), end, DISPLAY_DELAY,
                      for_this_record([end, hit = effects::EffectsManager::scene(hit_scene)] {
                        if (auto* f = effects::EffectsManager::find()) f->play_hit_fx(hit, end);
                      }));
}

// ---- The start hold ----

void BattleView::set_start_hold(bool on) { _start_hold = on; }

void BattleView::release_held_start_visuals() {
  std::vector<std::function<void()>> held;
  // The queue is emptied before anything runs, so a callback that queues another visual does not
  // change the list being walked.
  held.swap(_held_start_visuals);
  for (auto& run : held) run();
}

void BattleView::release_held_knockout(int team_id, int slot_idx) {
  const auto it = _held_knockouts.find(slot_key(team_id, slot_idx));
  if (it == _held_knockouts.end()) return;
  std::function<void()> run = std::move(it->second.run);
  // Erased before running, so the knockout cannot be released twice and the callback finds the map
  // without it.
  _held_knockouts.erase(it);
  run();
}

void BattleView::release_all_held_start_visuals() {
  release_held_start_visuals();
  while (!_held_knockouts.empty()) {
    // The map is sorted by slot key, so the order number is what restores the sequence in which
    // the knockouts happened. The search starts afresh each round because a callback may change
    // the map.
    auto first = std::min_element(_held_knockouts.begin(), _held_knockouts.end(),
                                  [](const auto& a, const auto& b) { return a.second.order < b.second.order; });
    std::function<void()> run = std::move(first->second.run);
    _held_knockouts.erase(first);
    run();
  }
}

}  // namespace kelvari
