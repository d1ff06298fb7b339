/*
 * Draws three short effects from pooled canvas items: a flash at a point, a swing turned toward a
 * target, and icons that rise and fade. A play() adds an entry to an active list, or for the icons
 * to a waiting queue. process() then ages the entries, redraws them from their elapsed time and,
 * at DURATION, returns the item, emits the signal and removes the entry. Entering the tree fills
 * the pools; leaving it drops entries and items without signals.
 */
#include "game/presentation/effects/sprite_renderers.h"

#include <cmath>

#include "engine/core/log.h"
#include "engine/core/random.h"

namespace kelvari::effects {

namespace {

// Frame `frame` of a horizontal strip of `hframes`, as (source, size).
Rect2 strip_frame(const Texture& sheet, int hframes, int frame) {
  // Integer division: a sheet 200 wide with 3 frames gives 66 per frame, with sources at 0, 66 and
  // 132; the last 2 columns go unused.
  const int fw = sheet.width() / hframes;
  return {double(frame * fw), 0, double(fw), double(sheet.height())};
}

}  // namespace

// ---- ShieldFXRenderer ----

const NodeClass& ShieldFXRenderer::static_class() {
  static const NodeClass cls = NodeClass::define<ShieldFXRenderer>("ShieldFXRenderer", [](NodeClass& c) {
    c.signal<ShieldFXRenderer>("fx_finished", &ShieldFXRenderer::fx_finished);
  });
  return cls;
}

ShieldFXRenderer::ShieldFXRenderer() { set_process(true); }

void ShieldFXRenderer::on_enter_tree() {
  if (_started) return;
  _started = true;
  _texture = effect_texture(SHEET);
  _sfx = effect_sound(SFX);
  _pool.fill(*this, POOL_SIZE, Z_INDEX);
}

void ShieldFXRenderer::on_exit_tree() {
  if (!_started) return;
  _started = false;
  for (Flash& f : _active_fx) release_item(f.ci);
  _active_fx.clear();
  _pool.release();
}

void ShieldFXRenderer::play(Vec2 pos) {
  if (!_started) return;
  _active_fx.push_back({_pool.take(), pos, 0.0});
  play_sound(_sfx);
}

double ShieldFXRenderer::scale_at(double t) { return t <= SCALE_END ? SCALE_KEYS(t) : 1.0; }

// Times are seconds since play(): full strength up to FADE_START, then an eased drop that reaches
// 0 at FADE_END.
double ShieldFXRenderer::alpha_at(double t) {
  return t < FADE_START ? 1.0 : 1.0 - ease_out_quad((t - FADE_START) / (FADE_END - FADE_START));
}

void ShieldFXRenderer::process(double delta) {
  visit_last_to_first(_active_fx, [&](Flash& f) {
    f.elapsed += delta;
    if (f.elapsed >= DURATION) {
      // The item goes back before the signal, so a handler that plays another flash can already
      // take it. That play may also grow the list and move its entries, so f must not be used
      // after emit().
      _pool.give_back(f.ci);
      fx_finished.emit();
      return true;
    }
    EffectItem& ci = *f.ci;
    ci.clear();
    ci.set_transform(Transform2D::translation(f.pos));
    if (_texture) {
      const Rect2 source = strip_frame(*_texture, HFRAMES, sample_steps(FRAME_KEYS, f.elapsed));
      const Vec2 size = source.size * scale_at(f.elapsed);
      ci.draw_texture_region(_texture, {size * -0.5, size}, source, Color{1, 1, 1, alpha_at(f.elapsed)});
    }
    return false;
  });
}

// ---- SwingFXRenderer ----

const NodeClass& SwingFXRenderer::static_class() {
  static const NodeClass cls = NodeClass::define<SwingFXRenderer>(
      "SwingFXRenderer", [](NodeClass& c) { c.signal<SwingFXRenderer>("fx_finished", &SwingFXRenderer::fx_finished); });
  return cls;
}

SwingFXRenderer::SwingFXRenderer() { set_process(true); }

void SwingFXRenderer::on_enter_tree() {
  if (_started) return;
  _started = true;
  register_fx("normal", effect_texture("art/effects/swing_normal.png"), 3);
  register_fx("electric", effect_texture("art/effects/swing_electric.png"), 3);
  _pool.fill(*this, POOL_SIZE, Z_INDEX);
}

void SwingFXRenderer::on_exit_tree() {
  if (!_started) return;
  _started = false;
  for (Swing& s : _active_fx) release_item(s.ci);
  _active_fx.clear();
  _pool.release();
}

void SwingFXRenderer::register_fx(const std::string& key, std::shared_ptr<Texture> texture, int hframes) {
  auto type = std::make_shared<FxType>();
  // At least one frame, so the division below is defined. A null texture still registers: such a
  // swing runs its full time and signals its end without drawing.
  type->hframes = std::max(1, hframes);
  if (texture) {
    type->frame_width = texture->width() / type->hframes;
    type->frame_height = texture->height();
  }
  type->texture = std::move(texture);
  _fx_types[key] = std::move(type);
}

bool SwingFXRenderer::has_fx(std::string_view key) const { return _fx_types.find(key) != _fx_types.end(); }

void SwingFXRenderer::play(Vec2 start_pos, Vec2 target_pos, std::string_view fx_key) {
  const auto it = _fx_types.find(fx_key);
  if (it == _fx_types.end()) {
    log_warning("effects", "SwingFXRenderer: Unknown fx type '" + std::string(fx_key) + "'");
    return;
  }
  if (!_started) return;
  Swing& s = _active_fx.emplace_back();
  s.ci = _pool.take();
  s.pos = start_pos;
  // Only the direction to the target counts, not its distance: a target 30 right and 30 down gives
  // PI/4. If both points coincide, atan2(0, 0) gives 0 and the swing is unturned.
  const Vec2 d = target_pos - start_pos;
  s.rotation = std::atan2(d.y, d.x);
  s.scale = unseeded_rng().randf_range(SCALE_MIN, SCALE_MAX);
  s.key.assign(fx_key);
  s.config = it->second;
}

void SwingFXRenderer::process(double delta) {
  visit_last_to_first(_active_fx, [&](Swing& s) {
    s.elapsed += delta;
    if (s.elapsed >= DURATION) {
      _pool.give_back(s.ci);
      fx_finished.emit();
      return true;
    }
    const FxType& type = *s.config;
    EffectItem& ci = *s.ci;
    ci.clear();
    // Turned, placed and scaled in its own turned space: the 48 px reach grows with the arc.
    ci.set_transform(Transform2D::make(s.pos, s.rotation, {s.scale, s.scale}));
    if (type.texture) {
      const int frame = sample_steps(FRAME_KEYS, s.elapsed);
      const double fw = type.frame_width, fh = type.frame_height;
      ci.draw_texture_region(type.texture, {SPRITE_OFFSET.x - fw / 2, SPRITE_OFFSET.y - fh / 2, fw, fh},
                             {frame * fw, 0, fw, fh}, Color{1, 1, 1, 1});
    }
    return false;
  });
}

// ---- TrinketGrantRenderer ----

const NodeClass& TrinketGrantRenderer::static_class() {
  static const NodeClass cls = NodeClass::define<TrinketGrantRenderer>("TrinketGrantRenderer", [](NodeClass& c) {
    c.signal<TrinketGrantRenderer>("fx_finished", &TrinketGrantRenderer::fx_finished);
  });
  return cls;
}

TrinketGrantRenderer::TrinketGrantRenderer() { set_process(true); }

void TrinketGrantRenderer::on_enter_tree() {
  if (_started) return;
  _started = true;
  _gain_sfx = effect_sound(SFX);
  _pool.fill(*this, POOL_SIZE, BASE_Z);
}

void TrinketGrantRenderer::on_exit_tree() {
  if (!_started) return;
  _started = false;
  for (Floater& f : _active_fx) release_item(f.ci);
  _active_fx.clear();
  _spawn_queue.clear();
  _pool.release();
}

void TrinketGrantRenderer::play(Vec2 pos, std::shared_ptr<Texture> texture) {
  // Icons without a texture are refused here, which is why process() can read the texture's size
  // unchecked. Nothing is shown or heard until process() takes the entry from the queue.
  if (!texture) return;
  _spawn_queue.push_back({pos, std::move(texture)});
}

// Floaters already rising carry on; flush() removes those as well.
void TrinketGrantRenderer::cancel_pending() { _spawn_queue.clear(); }

// Ends everything at once, with no fx_finished for the icons cut short, and lifts a pause. The
// items go back to the pool, unlike in on_exit_tree(), so later icons can use them.
void TrinketGrantRenderer::flush() {
  _paused = false;
  _spawn_queue.clear();
  for (Floater& f : _active_fx) _pool.give_back(f.ci);
  _active_fx.clear();
  _z_counter = 0;
}

void TrinketGrantRenderer::spawn(Waiting w) {
  EffectItem* ci = _pool.take();
  if (!ci) return;
  // Later icons lie above earlier ones: BASE_Z, BASE_Z + 1 and so on. The count restarts only when
  // no icon is rising or waiting, since an earlier reset would put a new icon beneath one still
  // shown.
  ci->set_z_index(BASE_Z + _z_counter);
  ++_z_counter;
  _active_fx.push_back({ci, w.pos, std::move(w.texture), 0.0});
  play_sound(_gain_sfx);
}

double TrinketGrantRenderer::height_at(double t) {
  return SPAWN_OFFSET_Y - DRIFT_DISTANCE * ease_out_long(t / DURATION);
}

// Two straight ramps meet at SCALE_PEAK, then the size holds at SCALE_REST. The pieces agree at
// both joins, so it doesn't jump.
double TrinketGrantRenderer::scale_at(double t) {
  if (t < SCALE_UP_TIME) return SCALE_START + (SCALE_PEAK - SCALE_START) * t / SCALE_UP_TIME;
  if (t < SCALE_UP_TIME + SCALE_DOWN_TIME)
    return SCALE_PEAK - (SCALE_PEAK - SCALE_REST) * (t - SCALE_UP_TIME) / SCALE_DOWN_TIME;
  return SCALE_REST;
}

double TrinketGrantRenderer::alpha_at(double t) {
  // FADE_START is a fraction of the life here, not seconds as in the shield's fade. Halfway
  // between it and 1 the alpha is 0.5.
  const double l = t / DURATION;
  return l <= FADE_START ? 1.0 : clamp01(1.0 - (l - FADE_START) / (1.0 - FADE_START));
}

void TrinketGrantRenderer::process(double delta) {
  if (_paused) return;
  // One floater at most comes out a frame, and the time below zero is not
  // carried: a burst reads as one icon after another, never two at once.
  _stagger_timer -= delta;
  if (_stagger_timer <= 0 && !_spawn_queue.empty()) {
    Waiting w = std::move(_spawn_queue.front());
    _spawn_queue.erase(_spawn_queue.begin());
    spawn(std::move(w));
    // The timer runs down even while the queue is empty, so an icon queued after a quiet spell
    // comes out on the next frame, and those behind it wait at least STAGGER each.
    _stagger_timer = STAGGER;
  }
  visit_last_to_first(_active_fx, [&](Floater& f) {
    f.elapsed += delta;
    if (f.elapsed >= DURATION) {
      _pool.give_back(f.ci);
      fx_finished.emit();
      return true;
    }
    EffectItem& ci = *f.ci;
    ci.clear();
    ci.set_transform(Transform2D::translation(f.pos + Vec2{0, height_at(f.elapsed)}));
    const Vec2 size = Vec2{double(f.texture->width()), double(f.texture->height())} * scale_at(f.elapsed);
    ci.draw_texture_rect(f.texture, {size * -0.5, size}, Color{1, 1, 1, alpha_at(f.elapsed)});
    return false;
  });
  if (_active_fx.empty() && _spawn_queue.empty()) _z_counter = 0;
}

}  // namespace kelvari::effects
