/*
 * Plays two kinds of battle burst: play() adds an entry to the active list with random start
 * values and pooled drawing items, and process() ages each entry, redraws its items and hands them
 * back once the last part has ended. Heal particles carry their motion from frame to frame, while
 * strike sparks are worked out anew from their start values. Entering the tree loads art and
 * sounds and fills the pools, so play() starts nothing before that; leaving releases busy and idle
 * items alike and drops running effects without a finish signal.
 */
#include "game/presentation/effects/heal_hit_renderers.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/core/log.h"
#include "engine/core/random.h"

namespace kelvari::effects {

namespace {

constexpr double TAU = 2.0 * std::numbers::pi;

double rand01() { return unseeded_rng().randf(); }
double rand_range(double from, double to) { return unseeded_rng().randf_range(from, to); }
Vec2 polar(double angle, double distance) { return {std::cos(angle) * distance, std::sin(angle) * distance}; }

Vec2 rotated(Vec2 v, double angle) {
  const double c = std::cos(angle), s = std::sin(angle);
  return {v.x * c - v.y * s, v.x * s + v.y * c};
}

// One frame of a horizontal strip, `scale` times its size, centred on the origin.
void draw_frame(EffectItem& item, const std::shared_ptr<Texture>& sheet, int hframes, int frame, double scale,
                double alpha) {
  // A missing sheet draws nothing, yet the caller's timing runs on. The frame width is a
  // whole-number division: a 64 pixel sheet of 4 frames gives 16, and frame 2 starts at x = 32.
  if (!sheet) return;
  const int fw = sheet->width() / hframes;
  const int fh = sheet->height();
  const Vec2 size{fw * scale, fh * scale};
  item.draw_texture_region(sheet, {size * -0.5, size}, {double(frame * fw), 0, double(fw), double(fh)},
                           Color{1, 1, 1, alpha});
}

}  // namespace

// ---- HealFXRenderer ----

const NodeClass& HealFXRenderer::static_class() {
  static const NodeClass cls = NodeClass::define<HealFXRenderer>(
      "HealFXRenderer", [](NodeClass& c) { c.signal<HealFXRenderer>("fx_finished", &HealFXRenderer::fx_finished); });
  return cls;
}

HealFXRenderer::HealFXRenderer() { set_process(true); }

void HealFXRenderer::on_enter_tree() {
  if (_started) return;
  _started = true;
  _bubbles = effect_texture(BUBBLE_SHEET);
  _sparkles = effect_texture(SPARKLE_SHEET);
  _sfx_list = {effect_sound(BUBBLE_SFX), effect_sound(SHINE_SFX)};
  _pool.fill(*this, POOL_SIZE, Z_INDEX);
}

void HealFXRenderer::on_exit_tree() {
  if (!_started) return;
  _started = false;
  // Items of running heals are held by their particles, so they are released here, before clearing
  // the list loses the pointers.
  for (Heal& h : _active_fx)
    for (Particle& p : h.particles) release_item(p.ci);
  _active_fx.clear();
  _pool.release();
}

void HealFXRenderer::play(Vec2 pos) {
  if (!_started) return;
  Heal& heal = _active_fx.emplace_back();
  heal.pos = pos;
  for (int i = 0; i < PARTICLES; ++i) {
    Particle& p = heal.particles[static_cast<size_t>(i)];
    p.ci = _pool.take();
    p.ci->hide();  // shown once it is born
    if (i < BUBBLE_COUNT) {
      p.type = Kind::BUBBLE;
      // Births are spread over the part of the lifetime that the explosiveness leaves: 0.7 * 0.3
      // gives delays up to 0.21 s. With lifetimes between 0.35 and 0.7 s, the last bubble is gone
      // by 0.91 s.
      p.spawn_delay = rand01() * BUBBLE_LIFETIME * (1.0 - BUBBLE_EXPLOSIVENESS);
      p.lifetime = BUBBLE_LIFETIME * (1.0 - rand01() * BUBBLE_LIFETIME_RANDOM);
      p.offset = polar(rand01() * TAU, rand01() * BUBBLE_EMISSION_RADIUS) + BUBBLE_OFFSET;
      p.velocity = {};
      p.orbit_vel = rand_range(BUBBLE_ORBIT_VEL_MIN, BUBBLE_ORBIT_VEL_MAX);
      p.tangential_accel = rand_range(BUBBLE_TANGENTIAL_MIN, BUBBLE_TANGENTIAL_MAX);
      p.damping = rand_range(BUBBLE_DAMPING_MIN, BUBBLE_DAMPING_MAX);
      p.scale = rand_range(BUBBLE_SCALE_MIN, BUBBLE_SCALE_MAX);
      p.anim_offset = rand01();
    } else {
      p.type = Kind::SPARKLE;
      p.spawn_delay = rand01() * HEAL_LIFETIME * (1.0 - HEAL_EXPLOSIVENESS);
      p.lifetime = HEAL_LIFETIME * (1.0 - rand01() * HEAL_LIFETIME_RANDOM);
      p.offset = polar(rand01() * TAU, rand01() * HEAL_EMISSION_RADIUS) + HEAL_OFFSET;
      p.velocity = polar(rand01() * TAU, rand01() * HEAL_VELOCITY_MAX);
      p.orbit_vel = 0;
      p.tangential_accel = rand_range(HEAL_TANGENTIAL_MIN, HEAL_TANGENTIAL_MAX);
      p.damping = rand_range(HEAL_DAMPING_MIN, HEAL_DAMPING_MAX);
      p.scale = 1.0;
      p.anim_offset = 0;
    }
  }
  for (const auto& sfx : _sfx_list) play_sound(sfx);
}

// The offset picks the frame and the curve pulls it back near the end: offset 0.6 gives floor(2.4)
// = 2 until 0.757 of the life and floor(1.17) = 1 at its end. The remainder turns a full offset of
// 1.0, which would reach frame 4, into frame 0.
int HealFXRenderer::bubble_frame(double life, double anim_offset) {
  const double l = clamp01(life);
  return static_cast<int>(std::floor(BUBBLE_ANIM_CURVE(l) * anim_offset * BUBBLE_HFRAMES)) % BUBBLE_HFRAMES;
}

int HealFXRenderer::sparkle_frame(double life) {
  return static_cast<int>(std::floor(clamp01(life) * HEAL_HFRAMES)) % HEAL_HFRAMES;
}

void HealFXRenderer::process(double dt) {
  visit_last_to_first(_active_fx, [&](Heal& heal) {
    heal.elapsed += dt;
    // Stays true only if no particle is waiting or alive, so a heal holds all its items until its
    // last particle has ended.
    bool done = true;
    for (Particle& p : heal.particles) {
      const double t = heal.elapsed - p.spawn_delay;
      if (t < 0) {
        p.ci->hide();
        done = false;
        continue;
      }
      if (t >= p.lifetime) {
        p.ci->hide();
        p.ci->clear();
        continue;
      }
      done = false;
      p.ci->show();
      const double l = t / p.lifetime;
      Vec2 v = p.velocity;
      const double r_len = p.offset.length();
      // The push acts at right angles to the line from the heal's centre: at direction (1, 0) it
      // points along (0, 1). A particle exactly at the centre has no such direction, and the check
      // avoids dividing by zero.
      if (r_len > 0.0) {
        const Vec2 r = p.offset / r_len;
        v += Vec2{-r.y, r.x} * (p.tangential_accel * dt);
      }
      v += (p.type == Kind::BUBBLE ? BUBBLE_GRAVITY : HEAL_GRAVITY) * dt;
      const double speed = v.length();
      // Damping takes a fixed amount of speed per second and keeps the direction. Speed 0.2 with
      // damping 20 over 0.02 s would come to -0.2; the floor of zero stops the particle instead of
      // sending it backwards.
      if (speed > 0.0) v = v * (std::max(0.0, speed - p.damping * dt) / speed);
      p.velocity = v;
      p.offset += v * dt;
      // The orbit is in turns per second, so 0.2 over 0.1 s turns the offset by 7.2 degrees. The
      // velocity is not turned; sparkles have 0 and skip this.
      if (std::abs(p.orbit_vel) > 0.001) p.offset = rotated(p.offset, p.orbit_vel * TAU * dt);

      EffectItem& ci = *p.ci;
      ci.clear();
      ci.set_transform(Transform2D::translation(heal.pos + p.offset));
      if (p.type == Kind::BUBBLE)
        draw_frame(ci, _bubbles, BUBBLE_HFRAMES, bubble_frame(l, p.anim_offset), p.scale * BUBBLE_SCALE_CURVE(l),
                   BUBBLE_COLOR_RAMP(l));
      else
        draw_frame(ci, _sparkles, HEAL_HFRAMES, sparkle_frame(l), 1.0, 1.0);
    }
    if (!done) return false;
    for (Particle& p : heal.particles) _pool.give_back(p.ci);
    fx_finished.emit();
    return true;
  });
}

// ---- HitFXRenderer ----

const NodeClass& HitFXRenderer::static_class() {
  static const NodeClass cls = NodeClass::define<HitFXRenderer>(
      "HitFXRenderer", [](NodeClass& c) { c.signal<HitFXRenderer>("fx_finished", &HitFXRenderer::fx_finished); });
  return cls;
}

HitFXRenderer::HitFXRenderer() { set_process(true); }

void HitFXRenderer::on_enter_tree() {
  if (_started) return;
  _started = true;
  _spark = effect_texture(SPARK_TEXTURE);
  _default_sfx = effect_sound(DEFAULT_SFX);
  // These run on each entry into the tree, so a type set earlier under one of these five names is
  // replaced. Only the fire type brings its own sound; the others fall back to the default in
  // play().
  register_fx("normal", effect_texture("art/effects/hit_melee.png"), 3, {0.6, 0.6}, true);
  register_fx("electric", effect_texture("art/effects/hit_electric.png"), 3, {1, 1}, false);
  register_fx("proj_neutral", effect_texture("art/effects/hit_proj_neutral.png"), 3, {1, 1}, false);
  register_fx("proj_fire", effect_texture("art/effects/hit_proj_fire.png"), 3, {1, 1}, false,
              effect_sound(FIRE_HIT_SFX));
  register_fx("proj_poison", effect_texture("art/effects/hit_proj_poison.png"), 3, {1, 1}, false);
  _sprite_pool.fill(*this, SPRITE_POOL_SIZE, Z_INDEX);
  _particle_pool.fill(*this, PARTICLE_POOL_SIZE, Z_INDEX);
}

void HitFXRenderer::on_exit_tree() {
  if (!_started) return;
  _started = false;
  for (Hit& h : _active_fx) {
    release_item(h.sprite_ci);
    for (Spark& s : h.particles) release_item(s.ci);
  }
  _active_fx.clear();
  _sprite_pool.release();
  _particle_pool.release();
}

// Stores a new type object instead of changing the old one, which running strikes still share
// through their config. The frame count is raised to at least 1 to keep the division valid, and
// the sizes are read before the texture is moved away.
void HitFXRenderer::register_fx(const std::string& key, std::shared_ptr<Texture> texture, int hframes,
                                Vec2 sprite_scale, bool has_fade, std::shared_ptr<SoundEffect> sfx) {
  auto type = std::make_shared<FxType>();
  type->hframes = std::max(1, hframes);
  if (texture) {
    type->frame_width = texture->width() / type->hframes;
    type->frame_height = texture->height();
  }
  type->texture = std::move(texture);
  type->sprite_scale = sprite_scale;
  type->has_fade = has_fade;
  type->sfx = std::move(sfx);
  _fx_types[key] = std::move(type);
}

bool HitFXRenderer::has_fx(std::string_view key) const { return _fx_types.find(key) != _fx_types.end(); }

// The key is looked up before the started check, so an unknown key is logged even outside the
// tree, while a known one is silently ignored there.
void HitFXRenderer::play(Vec2 pos, std::string_view fx_key) {
  const auto it = _fx_types.find(fx_key);
  if (it == _fx_types.end()) {
    log_warning("effects", "HitFXRenderer: Unknown fx type '" + std::string(fx_key) + "'");
    return;
  }
  if (!_started) return;
  Hit& hit = _active_fx.emplace_back();
  hit.key.assign(fx_key);
  hit.config = it->second;
  hit.pos = pos;
  hit.rotation = rand01() * TAU;
  hit.scale = rand_range(SPRITE_SCALE_MIN, SPRITE_SCALE_MAX);
  hit.sprite_ci = _sprite_pool.take();
  for (Spark& s : hit.particles) {
    s.ci = _particle_pool.take();
    s.offset = polar(rand01() * TAU, rand01() * EMISSION_RADIUS);
    const double direction = rand_range(-SPREAD_ANGLE, SPREAD_ANGLE) + hit.rotation;
    s.velocity = polar(direction, rand_range(VELOCITY_MIN, VELOCITY_MAX));
    // Between 0.25 and 0.5 s, longer than the sprite's 0.2 s, so the sparks decide when a strike
    // ends.
    s.lifetime = PARTICLE_LIFETIME * (1.0 - rand01() * PARTICLE_LIFETIME_RANDOM);
    s.scale = rand_range(PARTICLE_SCALE_MIN, PARTICLE_SCALE_MAX);
  }
  play_sound(hit.config->sfx ? hit.config->sfx : _default_sfx);
}

// The ramp keeps alpha at 1; past 0.8 it is overwritten by a straight fall to 0, so life 0.9 gives
// 0.1 / 0.2 = 0.5.
Color HitFXRenderer::spark_color(double life) {
  const double l = clamp01(life);
  Color c = COLOR_RAMP(l);
  if (l > FADE_OUT_FROM) c.a = (1.0 - l) / (1.0 - FADE_OUT_FROM);
  return c;
}

// Constant acceleration: a brake along the starting direction plus gravity. Velocity (400, 0) at
// 0.2 s gives x = 80 - 10 = 70 and y = 10, before offset and anchor are added. A zero velocity has
// no direction to brake along and gets gravity alone.
Vec2 HitFXRenderer::spark_position(Vec2 anchor, const Spark& spark, double t) {
  const double speed = spark.velocity.length();
  const Vec2 d = speed > 0 ? spark.velocity / speed : Vec2{};
  const Vec2 a = d * LINEAR_ACCEL + GRAVITY;
  return anchor + spark.offset + spark.velocity * t + a * (0.5 * t * t);
}

void HitFXRenderer::process(double delta) {
  visit_last_to_first(_active_fx, [&](Hit& hit) {
    hit.elapsed += delta;
    const double t = hit.elapsed;
    if (!hit.sprite_done) {
      EffectItem& ci = *hit.sprite_ci;
      ci.clear();
      if (t >= SPRITE_DURATION) {
        ci.hide();
        hit.sprite_done = true;
      } else {
        const FxType& type = *hit.config;
        const int frame = sample_steps(FRAME_KEYS, t);
        const double alpha = type.has_fade ? FADE_KEYS(t) : 1.0;
        const Vec2 size{type.frame_width * type.sprite_scale.x, type.frame_height * type.sprite_scale.y};
        // Two scales combine: the type's, per axis, in the size, and the strike's random one in
        // this transform.
        ci.set_transform(Transform2D::make(hit.pos, hit.rotation, {hit.scale, hit.scale}));
        if (type.texture)
          ci.draw_texture_region(
              type.texture, {size * -0.5, size},
              {double(frame * type.frame_width), 0, double(type.frame_width), double(type.frame_height)},
              Color{1, 1, 1, alpha});
      }
    }
    if (!hit.particles_done) {
      bool alive = false;
      for (Spark& s : hit.particles) {
        EffectItem& ci = *s.ci;
        ci.clear();
        if (t >= s.lifetime) {
          ci.hide();
          continue;
        }
        alive = true;
        ci.set_transform(Transform2D::translation(spark_position(hit.pos, s, t)));
        if (_spark) {
          const Vec2 size{_spark->width() * s.scale, _spark->height() * s.scale};
          ci.draw_texture_rect(_spark, {size * -0.5, size}, spark_color(t / s.lifetime));
        }
      }
      hit.particles_done = !alive;
    }
    // Both halves must be over before any item goes back, since the pools may then hand it to
    // another strike.
    if (!hit.sprite_done || !hit.particles_done) return false;
    _sprite_pool.give_back(hit.sprite_ci);
    for (Spark& s : hit.particles) _particle_pool.give_back(s.ci);
    fx_finished.emit();
    return true;
  });
}

}  // namespace kelvari::effects
