/*
 * Turns the steps of a battle's start phase, and later relay beats and knockouts, into timed
 * pop-ups, caster animations and trails. The phase loop holds the visuals, asks the simulation for
 * a step, plays it as a beat and releases what is left; a landing trail releases its own creature
 * earlier. Sequences bind to a shared lifetime, so a reset unwinds them together, and the count of
 * pending trails tells a beat when it may end. A view must be known before anything can be held or
 * released: the start phase is given one, and other entries fall back to the parent.
 */
#include "game/presentation/battle/start_effect_director.h"

#include <algorithm>
#include <cmath>

#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/core/scheduler.h"
#include "engine/render/texture.h"
#include "engine/scene/scene_tree.h"
#include "engine/scene/timer.h"
#include "engine/scene/tween.h"
#include "engine/ui/label.h"
#include "game/battle/battle_simulation.h"
#include "game/database/game_database.h"
#include "game/presentation/battle/battle_view.h"
#include "game/presentation/board/board_services.h"
#include "game/presentation/board/monster_visual.h"
#include "game/presentation/effects/effects_manager.h"
#include "game/presentation/effects/pooled_renderer.h"

namespace kelvari {

const NodeClass& StartEffectDirector::static_class() {
  static const NodeClass cls = NodeClass::define<StartEffectDirector>("StartEffectDirector", [](NodeClass&) {});
  return cls;
}

StartEffectDirector::StartEffectDirector() {
  set_name("StartEffectDirector");
  _gain_sfx = effects::effect_sound(GAIN_SFX);
}

// Flights still in the air carry this director as their owner, so they are dropped before it goes.
StartEffectDirector::~StartEffectDirector() {
  if (auto* fx = effects::EffectsManager::find()) fx->cancel_projectiles_bound_to(this);
}

// ---- Small rules ----

double StartEffectDirector::pop_icon_scale(double texture_height) {
  // Tall icons shrink to 32 pixels and small ones are never enlarged: a height of 64 gives 0.5, 16
  // gives 1.0. A height of zero, as for a texture that did not load, gives 1.0 and avoids the
  // division.
  if (texture_height <= 0.0) return 1.0;
  return std::min(1.0, POP_ICON_PX / texture_height);
}

Vec2 StartEffectDirector::pop_position(int team_id) {
  return team_id == 0 ? Vec2{-POP_POS.x, POP_POS.y} : POP_POS;
}

// The tail is the longest of the reasons that apply, not their sum. Three granted trinkets ask for
// 0.6 s and four spawned units for 0.4 + 0.15 = 0.55 s, so a beat with both lasts 0.6 s. A trinket
// beat with neither has no tail.
double StartEffectDirector::beat_tail(const StartBeat& beat) {
  double tail = 0.0;
  if (!beat.granted_trinket_ids.empty())
    tail = std::max(tail, GRANT_FLOATER_STAGGER * static_cast<double>(beat.granted_trinket_ids.size()));
  if (!beat.spawned_units.empty())
    tail = std::max(tail, SPAWN_POP_STAGGER * static_cast<double>(beat.spawned_units.size()) + CAST_ONLY_TAIL);
  if (beat.source_kind == "unit") tail = std::max(tail, CAST_ONLY_TAIL);
  return tail;
}

std::string StartEffectDirector::beat_texture(const StartBeat& beat) {
  // A beat's own picture wins; the portrait lookup is a fallback for trainers. An empty result is
  // allowed and makes show_pop draw nothing.
  if (!beat.source_texture.empty() || beat.source_kind != "trainer") return beat.source_texture;
  const GameDatabase* db = GameDatabase::find();
  if (!db) return {};
  return TrainerPortrait::crop_for(db->get_trainer_by_id(beat.source_id), TrainerPortrait::Kind::SMALL);
}

// Finished pop-ups free themselves but their references stay in the list until a reset, so the
// living ones are counted rather than the list's size.
size_t StartEffectDirector::pop_count() const {
  return static_cast<size_t>(std::count_if(_pops.begin(), _pops.end(), [](const auto& p) { return p.alive(); }));
}

size_t StartEffectDirector::owned_wait_count() const {
  return static_cast<size_t>(std::count_if(_timers.begin(), _timers.end(), [](const auto& t) { return t.alive(); }));
}

// ---- Tree ----

void StartEffectDirector::on_enter_tree() {
  // The old connection goes first, so re-entering under another parent cannot leave this director
  // following the pause of the previous view.
  _pause_connection = {};
  if (auto* view = dynamic_cast<BattleView*>(parent())) {
    NodeRef<StartEffectDirector> self(this);
    _pause_connection = view->simulation_paused_toggled.connect([self](bool paused) {
      if (self) self->set_paused(paused);
    });
  }
}

void StartEffectDirector::on_exit_tree() {
  _running = false;
  if (auto* fx = effects::EffectsManager::find()) {
    fx->cancel_projectiles_bound_to(this);
    // The grant pause is kept by the effects manager, so it is lifted here or it would outlast the
    // director's time in the tree.
    fx->set_trinket_grants_paused(false);
  }
}

void StartEffectDirector::connect_simulation(BattleSimulation& sim) {
  // Dropping the earlier connections means a second call moves the director to the new simulation
  // instead of hearing both.
  _sim_connections.clear();
  NodeRef<StartEffectDirector> self(this);
  _sim_connections.add(sim.start_relay_beat.connect([self](const StartBeatRef& beat) {
    if (self) self->play_relay_beat(beat);
  }));
  _sim_connections.add(sim.knockout_trail_requested.connect([self](const BattleUnitRef& src, const BattleUnitRef& dst) {
    if (self) self->play_knockout_trail(src, dst);
  }));
}

// ---- Waits ----

Task<> StartEffectDirector::wait(double seconds) {
  // Binding to the phase lifetime comes before the timer exists, so a reset during the wait
  // unwinds this task and its caller's sequence. Zero or negative times return at once, which lets
  // callers pass a plain difference without clamping it.
  co_await owned_by(_phase_life);
  if (seconds <= 0.0) co_return;
  auto* timer = make_child<Timer>();
  timer->set_one_shot(true);
  _timers.emplace_back(timer);
  NodeRef<Timer> ref(timer);
  timer->start(seconds);
  co_await timer->timeout.next();
  if (Timer* t = ref.get()) t->queue_free();
  // Queued timers are still alive until they are freed, so they are removed explicitly along with
  // the dead ones.
  std::erase_if(_timers, [](const NodeRef<Timer>& t) { return !t.alive() || t->is_queued_for_deletion(); });
}

void StartEffectDirector::reset() {
  // With the count at zero, an arrival that still comes through cannot count down or signal the
  // end of a beat.
  _pending_trails = 0;
  for (const NodeRef<Timer>& ref : _timers)
    if (Timer* t = ref.get()) {
      t->stop();
      t->queue_free();
    }
  _timers.clear();
  // Whatever waited under the old life (a start phase, a relay beat) unwinds
  // at the latest with the next frame's sweep of orphaned tasks.
  _phase_life.renew();
  for (const NodeRef<Node2D>& ref : _pops)
    if (Node2D* pop = ref.get()) pop->queue_free();
  _pops.clear();
  if (auto* fx = effects::EffectsManager::find()) fx->cancel_projectiles_bound_to(this);
}

void StartEffectDirector::cancel() {
  // Cleared before the reset so that a start phase resumed in between sees it has been cancelled.
  _running = false;
  reset();
  if (view()) release_all();
  if (auto* fx = effects::EffectsManager::find()) fx->set_trinket_grants_paused(false);
  // The phase's caller learns of the cancel now, not a frame later.
  cancel_orphaned_tasks();
}

void StartEffectDirector::set_paused(bool paused) {
  _paused = paused;
  set_process_mode(paused ? ProcessMode::DISABLED : ProcessMode::INHERIT);
  if (auto* fx = effects::EffectsManager::find()) fx->set_trinket_grants_paused(paused);
}

// ---- Holding ----

BattleView* StartEffectDirector::view() const { return _view.get(); }

MonsterVisual* StartEffectDirector::visual_of(const BattleUnitRef& unit) const {
  BattleView* v = view();
  return v && unit ? v->get_unit_visual(unit.get()) : nullptr;
}

// Holding makes the visuals queue their changes instead of showing them; release_all is the
// counterpart and must follow on every path that goes on without a beat.
void StartEffectDirector::hold_all() {
  BattleView* v = view();
  if (!v) return;
  for (MonsterVisual* visual : v->all_visuals()) visual->hold_visual_events();
  v->set_start_hold(true);
}

void StartEffectDirector::release_all() {
  BattleView* v = view();
  if (!v) return;
  for (MonsterVisual* visual : v->all_visuals()) visual->release_visual_events();
  v->release_all_held_start_visuals();
  v->set_start_hold(false);
}

void StartEffectDirector::release_target(const TargetRef& target) {
  // A target can be released by its trail and again by the sweep that ends its beat. The flag
  // makes the second call do nothing, so the hit reaction and debuff words play once.
  if (target->released) return;
  target->released = true;
  MonsterVisual* visual = visual_of(target->record.unit);
  if (!visual) return;
  if (target->record.sign > 0) {
    visual->release_visual_events();
    return;
  }
  visual->play_hit_reaction();
  visual->release_visual_events();
  const auto& kinds = target->record.kinds;
  // The view holds knockouts separately from the visual's own events, so they are let go by side
  // and slot.
  if (std::find(kinds.begin(), kinds.end(), "knockout") != kinds.end())
    if (BattleView* v = view()) v->release_held_knockout(target->record.unit->team_id, target->record.unit->slot_index);
  if (std::find(kinds.begin(), kinds.end(), "stat") != kinds.end())
    for (const StatKey& stat : target->record.stats) visual->play_debuff_popup(stat);
}

// ---- Start phase ----

Task<> StartEffectDirector::play_start_phase(std::shared_ptr<BattleSimulation> sim, BattleView* view_node) {
  // The reset renews the lifetime and must come before this task binds to it; the other way round
  // the phase would cancel itself.
  reset();
  co_await owned_by(_phase_life);
  _view = view_node;
  _running = true;
  if (!sim->is_start_phase_running()) sim->begin_start_phase(true);
  while (_running) {
    // The hold is in place before the simulation takes its step, so changes caused by that step
    // are queued until a trail or a release shows them.
    hold_all();
    StartBeatRef beat = sim->next_start_step();
    if (!beat) {
      release_all();
      break;
    }
    if (!beat->is_visible()) {
      release_all();
      continue;
    }
    if (BattleView* v = view())
      for (MonsterVisual* visual : v->all_visuals()) {
        BattleUnitRef unit = visual->get_battle_unit();
        // Creatures the beat does not target have no trail to wait for, so their held events show
        // now.
        if (!unit || !beat->target_for(unit.get())) visual->release_visual_events();
      }
    co_await play_beat(beat);
    // Ending as cancelled here keeps finish_start_phase from running for a phase that was stopped.
    if (!_running) throw TaskCancelled{};
    release_all();
  }
  if (!_running) throw TaskCancelled{};
  sim->finish_start_phase();
  // The running flag stays set through this closing pause, so is_running turns false half a second
  // after the simulation's phase is finished.
  co_await wait(END_PAUSE);
  _running = false;
}

Vec2 StartEffectDirector::origin_of(const BattleUnitRef& unit, int team_id) const {
  if (MonsterVisual* visual = visual_of(unit)) return visual->global_position() + TARGET_OFFSET;
  return global_transform().xform(pop_position(team_id));
}

Task<> StartEffectDirector::play_beat(StartBeatRef beat) {
  co_await owned_by(_phase_life);
  if (!beat || !beat->is_visible()) co_return;
  if (!_view) _view = dynamic_cast<BattleView*>(parent());
  // The moment, counted from the start of the beat, at which helpful trails leave: 0.15 s once a
  // pop-up has grown, or 0.12 s into a caster's animation.
  double launch = POP_GROW;
  Vec2 origin;
  if (beat->source_kind == "unit") {
    if (MonsterVisual* caster = visual_of(beat->source_unit)) {
      if (beat->cast_anim == "attack")
        caster->play_attack_animation();
      else
        caster->play_support_animation();
    }
    origin = origin_of(beat->source_unit, beat->team_id);
    launch = CAST_LAUNCH_OFFSET;
  } else {
    origin = global_transform().xform(pop_position(beat->team_id));
    show_pop(beat_texture(*beat), pop_position(beat->team_id), beat->copy_count);
  }

  std::vector<TargetRef> self_targets, harm, benefit;
  for (const StartBeatTarget& t : beat->targets) {
    auto target = std::make_shared<Target>(Target{t, false});
    // A caster that affects itself gets no trail; its changes show at the launch moment instead.
    if (beat->source_unit && t.unit == beat->source_unit)
      self_targets.push_back(target);
    else if (t.sign < 0)
      harm.push_back(target);
    else
      benefit.push_back(target);
  }
  // Counted before the first launch, because without an effects manager fire_trail lands its
  // target at once and counts down immediately.
  _pending_trails = static_cast<int>(harm.size() + benefit.size());

  double spent = 0.0;
  if (!harm.empty()) {
    // Harm trails fly 0.25 s longer than helpful ones, so they leave that much before the launch
    // moment, or at once when it is nearer. With a launch of 0.15 s the lead is 0.
    const double lead = std::max(0.0, launch - (HARM_TRAIL_TIME - TRAIL_TIME));
    co_await wait(lead);
    spent += lead;
    for (size_t i = 0; i < harm.size(); ++i) {
      if (i > 0) {
        co_await wait(TRAIL_STAGGER);
        spent += TRAIL_STAGGER;
      }
      fire_trail(origin, harm[i], true);
    }
  }
  // Waits out what the harm launches left over. Three harmed creatures use 0.10 s of a 0.15 s
  // launch, leaving 0.05 s; five use 0.20 s, and the negative rest returns at once.
  co_await wait(launch - spent);

  if (BattleView* v = view()) v->release_held_start_visuals();
  for (const TargetRef& t : self_targets) release_target(t);

  if (_pending_trails == 0) {
    co_await wait(beat_tail(*beat));
    co_return;
  }

  for (size_t i = 0; i < benefit.size(); ++i) {
    if (i > 0) co_await wait(TRAIL_STAGGER);
    fire_trail(origin, benefit[i], true);
  }

  // Trails frozen or dropped never hold the phase up for long: the safety
  // runs on the director's own clock, so a pause lengthens it too. The beat
  // ends in the frame its last counted trail lands, or when the safety runs
  // out, whichever comes first: one wait a beat, not one a frame.
  auto* safety = make_child<Timer>();
  safety->set_one_shot(true);
  _timers.emplace_back(safety);
  NodeRef<Timer> safety_ref(safety);
  ScopedConnection safety_out = safety->timeout.connect([this] { _trails_settled.emit(); });
  // The limit is 0.6 + 1.5 = 2.1 s, counted from the last helpful launch.
  safety->start(HARM_TRAIL_TIME + TRAIL_SAFETY);
  // The count may already be zero when arrivals ran inside fire_trail; waiting then would last
  // until the safety ran out.
  if (_pending_trails > 0) co_await _trails_settled.next();
  if (Timer* t = safety_ref.get()) t->queue_free();
  for (const TargetRef& t : harm) release_target(t);
  for (const TargetRef& t : benefit) release_target(t);
}

void StartEffectDirector::fire_trail(Vec2 origin, const TargetRef& target, bool counted) {
  MonsterVisual* visual = visual_of(target->record.unit);
  // A target without a visual gets a trail that ends where it began, so its arrival still runs and
  // is still counted.
  const Vec2 destination = visual ? visual->global_position() + TARGET_OFFSET : origin;
  const bool buff = target->record.sign > 0;
  const double arc = unseeded_rng().randf_range(TRAIL_ARC_MIN, TRAIL_ARC_MAX);
  NodeRef<StartEffectDirector> self(this);
  // The callback keeps the target's record alive by sharing it, but holds the director weakly,
  // since the flight must not rely on the director still being there.
  auto on_arrival = [self, target, counted] {
    StartEffectDirector* director = self.get();
    if (!director) return;
    director->release_target(target);
    if (!counted || director->_pending_trails == 0) return;
    // The beat goes on after the frame's flights are done landing, not from inside them.
    if (--director->_pending_trails == 0)
      director->call_deferred([self] {
        // Checked again when the deferred call runs: a new beat may have set its own count by
        // then, and this signal would end that beat early.
        if (StartEffectDirector* d = self.get(); d && d->_pending_trails == 0) d->_trails_settled.emit();
      });
  };
  if (auto* fx = effects::EffectsManager::find())
    fx->fire_named_projectile(buff ? BUFF_TRAIL : HARM_TRAIL, origin, destination,
                              buff ? TRAIL_TIME : HARM_TRAIL_TIME, on_arrival, arc, this);
  else
    on_arrival();
}

void StartEffectDirector::show_pop(const std::string& texture, Vec2 position, int copy_count) {
  if (texture.empty()) return;
  auto* pop = make_child<Node2D>();
  pop->set_name("StartPop");
  pop->set_position(position);
  pop->set_z_index(POP_Z);
  // Starts at nothing and grows to 1.5 in 0.1 s, then settles to 1.0 in the remaining 0.05 s of
  // POP_GROW, which is the moment trails leave a pop-up.
  pop->set_scale({0.0, 0.0});
  _pops.emplace_back(pop);

  auto* icon = pop->make_child<Sprite2D>();
  icon->set_name("Icon");
  TrainerPortrait::apply_texture(icon, texture);
  const std::shared_ptr<Texture> tex = TextureCache::instance().get(texture);
  const Vec2 size = tex ? Vec2{static_cast<double>(tex->width()), static_cast<double>(tex->height())} : Vec2{};
  const double scale = pop_icon_scale(size.y);
  icon->set_scale({scale, scale});
  if (copy_count > 1) {
    auto* badge = pop->make_child<Label>();
    badge->set_name("CopyCount");
    badge->set_auto_translate(false);
    badge->set_text("X" + std::to_string(copy_count));
    badge->add_theme_font_size_override("font_size", 8);
    badge->add_theme_color_override("font_color", POP_LABEL_COLOUR);
    badge->add_theme_color_override("font_outline_color", Color{0.08, 0.06, 0.14, 1});
    badge->add_theme_constant_override("outline_size", 3);
    // The inset is applied after scaling, from half the drawn icon size: a 64 by 64 texture at 0.5
    // gives (16, 16), and the badge lands at (6, 2).
    badge->set_position(size * 0.5 * scale + POP_BADGE_INSET);
  }
  effects::play_sound(_gain_sfx);

  auto tween = pop->create_tween();
  tween->tween_property(pop, "scale", Vec2{1.5, 1.5}, 0.1).set_trans(Trans::BACK).set_ease(Ease::OUT);
  tween->tween_property(pop, "scale", Vec2{1.0, 1.0}, POP_GROW - 0.1);
  tween->tween_property(pop, "position", position + Vec2{0.0, -POP_DRIFT_PX}, POP_DRIFT)
      .set_trans(Trans::QUAD)
      .set_ease(Ease::OUT);
  // The fade runs alongside the drift, so the pop-up is gone 0.15 + 0.6 = 0.75 s after it
  // appeared.
  tween->parallel().tween_property(pop, "modulate", Color{1, 1, 1, 0}, POP_DRIFT);
  NodeRef<Node2D> ref(pop);
  tween->tween_callback([ref] {
    if (Node2D* p = ref.get()) p->queue_free();
  });
}

// ---- During the battle ----

void StartEffectDirector::play_relay_beat(const StartBeatRef& beat) {
  if (!_view) _view = dynamic_cast<BattleView*>(parent());
  if (!view() || !beat || !beat->is_visible()) return;
  // Nobody awaits a relay beat, so it runs detached; its tie to the phase lifetime lets a reset
  // end it.
  run_relay_beat(beat).detach();
}

Task<> StartEffectDirector::run_relay_beat(StartBeatRef beat) {
  co_await owned_by(_phase_life);
  Vec2 origin = origin_of(beat->source_unit, beat->team_id);
  // A caster that died meanwhile plays no animation, though its trails still leave from its visual
  // if it has one.
  if (MonsterVisual* caster = visual_of(beat->source_unit); caster && !beat->source_unit->is_dead()) {
    if (beat->cast_anim == "attack")
      caster->play_attack_animation();
    else
      caster->play_support_animation();
  }
  std::vector<TargetRef> targets;
  for (const StartBeatTarget& t : beat->targets) {
    if (beat->source_unit && t.unit == beat->source_unit) continue;
    targets.push_back(std::make_shared<Target>(Target{t, false}));
    // Just the targets are held here, not the whole board, because the battle is running and the
    // others must keep showing their changes.
    if (MonsterVisual* visual = visual_of(t.unit)) visual->hold_visual_events();
  }
  co_await wait(CAST_LAUNCH_OFFSET);
  // The view can go away during a wait, so it is looked up again after each one.
  if (!view()) co_return;
  for (size_t i = 0; i < targets.size(); ++i) {
    if (i > 0) {
      co_await wait(TRAIL_STAGGER);
      if (!view()) co_return;
    }
    // Relay trails are uncounted: several relay beats may overlap, and they must not disturb the
    // count a start beat waits on.
    fire_trail(origin, targets[i], false);
  }
  co_await wait(HARM_TRAIL_TIME + TRAIL_SAFETY);
  if (!view()) co_return;
  // Lets go of targets whose trail did not land within 2.1 s of the last launch; those already
  // released are skipped by their flag.
  for (const TargetRef& t : targets) release_target(t);
}

void StartEffectDirector::play_knockout_trail(const BattleUnitRef& source, const BattleUnitRef& target) {
  if (!_view) _view = dynamic_cast<BattleView*>(parent());
  if (!view() || !target) return;
  // Without a source the trail starts at the opposing side's pop-up spot: a target on side 0 gives
  // side 1, at (104, -124) in the director's space.
  const Vec2 origin = origin_of(source, source ? source->team_id : 1 - target->team_id);
  // A made-up beat record with a negative sign and the knockout kind, so that landing plays the
  // hit reaction and frees the held knockout through release_target.
  auto record = std::make_shared<Target>(Target{StartBeatTarget{target, -1, {}, {"knockout"}}, false});
  fire_trail(origin, record, false);
}

}  // namespace kelvari
