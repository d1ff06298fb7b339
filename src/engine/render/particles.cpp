/*
 * Simulates and draws one emitter's particles on the CPU. A restart fills a fixed pool with dead
 * particles; each update spawns into dead slots, then ages, moves and kills the live ones, and
 * drawing only reads the result. Colour and scale over life are sampled at age divided by
 * lifetime, from stops that must be in ascending order. The pool, the counters and the generator
 * carry over between updates, so the outcome depends on the step sizes as well as the seed.
 */
#include "engine/render/particles.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kelvari {

namespace {
constexpr double DEG_TO_RAD = std::numbers::pi / 180.0;
}

// Blends the two stops around t and holds the end colours outside them: with stops at 0.2 and 0.6,
// t = 0.3 gives k = 0.25. Two stops at one offset make a hard step, the earlier applying at the
// offset itself and the later just past it.
Color sample_ramp(const std::vector<ColorStop>& ramp, double t) {
  if (ramp.empty()) return {1, 1, 1, 1};
  if (t <= ramp.front().offset) return ramp.front().color;
  for (size_t i = 1; i < ramp.size(); ++i) {
    if (t <= ramp[i].offset) {
      const double span = ramp[i].offset - ramp[i - 1].offset;
      const double k = span > 0 ? (t - ramp[i - 1].offset) / span : 1.0;
      return ramp[i - 1].color + (ramp[i].color - ramp[i - 1].color) * k;
    }
  }
  return ramp.back().color;
}

double sample_curve(const std::vector<CurvePoint>& curve, double t) {
  if (curve.empty()) return 1.0;
  if (t <= curve.front().t) return curve.front().value;
  for (size_t i = 1; i < curve.size(); ++i) {
    if (t <= curve[i].t) {
      const double span = curve[i].t - curve[i - 1].t;
      const double k = span > 0 ? (t - curve[i - 1].t) / span : 1.0;
      return curve[i - 1].value + (curve[i].value - curve[i - 1].value) * k;
    }
  }
  return curve.back().value;
}

void ParticleSystem::restart() {
  // Drops particles still alive from the last run. The generator is not rewound, so a second burst
  // differs from the first unless it is seeded again.
  _particles.assign(static_cast<size_t>(std::max(0, _settings.amount)), Particle{});
  _emit_accumulator = 0;
  _emitted = 0;
  _burst_time = 0;
  _emitting = true;
  _finished = false;
}

void ParticleSystem::set_emitting(bool on) {
  // A paused continuous emitter resumes with its live particles; a one-shot, or a pool still
  // empty, starts over.
  if (on && !_emitting && (_settings.one_shot || _particles.empty())) {
    restart();
    return;
  }
  _emitting = on;
}

int ParticleSystem::alive_count() const {
  return static_cast<int>(
      std::count_if(_particles.begin(), _particles.end(), [](const Particle& p) { return p.alive; }));
}

void ParticleSystem::spawn(const Transform2D& emitter) {
  auto slot = std::find_if(_particles.begin(), _particles.end(), [](const Particle& p) { return !p.alive; });
  if (slot == _particles.end()) return;  // all alive: the emitter waits for one to die
  const ParticleSettings& s = _settings;
  Particle& p = *slot;
  p.alive = true;
  p.age = 0;
  // The floor keeps the age / lifetime division in draw away from zero.
  p.lifetime = std::max(0.001, s.lifetime * (1.0 - s.lifetime_randomness * _rng.randf()));
  // Braced initialisers run left to right, so x draws its random number before y. Reordering the
  // draws in this method changes what a seed replays.
  const Vec2 local{s.emission_extents.x * _rng.randf_range(-1, 1), s.emission_extents.y * _rng.randf_range(-1, 1)};
  const double base_angle = std::atan2(s.direction.y, s.direction.x);
  const double angle = base_angle + s.spread_degrees * DEG_TO_RAD * _rng.randf_range(-1, 1);
  const double speed = s.velocity_min + (s.velocity_max - s.velocity_min) * _rng.randf();
  Vec2 velocity{std::cos(angle) * speed, std::sin(angle) * speed};
  if (s.local_coords) {
    p.position = local;
  } else {
    p.position = emitter.xform(local);
    velocity = emitter.basis_xform(velocity);
  }
  p.velocity = velocity;
  p.scale = s.scale_min + (s.scale_max - s.scale_min) * _rng.randf();
  p.rotation = 0;
  ++_emitted;
}

void ParticleSystem::update(double delta, const Transform2D& emitter) {
  if (delta <= 0) return;
  const ParticleSettings& s = _settings;
  if (_particles.size() != static_cast<size_t>(std::max(0, s.amount))) {
    _particles.resize(static_cast<size_t>(std::max(0, s.amount)));
  }

  // New particles live through the whole step they are born in.
  if (_emitting) {
    if (s.one_shot) {
      // The burst spreads over the lifetime, compressed toward its start by explosiveness.
      _burst_time += delta;
      // With lifetime 2, explosiveness 0.75 and amount 8 the window is 0.5 s; after 0.1 s,
      // floor(1.6) + 1 = 2 are due. Live particles never outnumber _emitted, so while fewer than
      // `amount` are emitted a slot is free and the spawn loop ends.
      const double window = s.lifetime * (1.0 - std::clamp(s.explosiveness, 0.0, 1.0));
      const int due = window <= 0
                          ? s.amount
                          : std::min(s.amount, static_cast<int>(std::floor(_burst_time / window * s.amount)) + 1);
      while (_emitted < due) spawn(emitter);
      if (_emitted >= s.amount) _emitting = false;
    } else {
      const double rate = s.emission_rate > 0 ? s.emission_rate : (s.lifetime > 0 ? s.amount / s.lifetime : 0);
      _emit_accumulator += rate * delta;
      // The fraction left over carries to the next step. A spawn that finds the pool full still
      // uses up its unit, so no backlog builds.
      while (_emit_accumulator >= 1.0) {
        _emit_accumulator -= 1.0;
        spawn(emitter);
      }
    }
  }
  for (Particle& p : _particles) {
    if (!p.alive) continue;
    p.age += delta;
    if (p.age >= p.lifetime) {
      p.alive = false;
      continue;
    }
    p.velocity += s.gravity * delta;
    if (s.damping > 0) {
      const double speed = p.velocity.length();
      // Damping stops a particle at zero speed rather than reversing it.
      if (speed > 0) p.velocity = p.velocity * (std::max(0.0, speed - s.damping * delta) / speed);
    }
    p.position += p.velocity * delta;
    p.rotation += s.angular_velocity * DEG_TO_RAD * delta;
  }

  if (s.one_shot && !_emitting && alive_count() == 0 && _emitted > 0) _finished = true;
}

void ParticleSystem::draw(Canvas& canvas, const std::shared_ptr<Texture>& texture, const Transform2D& emitter,
                          const Transform2D& view) const {
  const Transform2D saved = canvas.transform();
  const ParticleSettings& s = _settings;
  const double w = texture ? texture->width() : 2.0;
  const double h = texture ? texture->height() : 2.0;
  for (const Particle& p : _particles) {
    if (!p.alive) continue;
    const double t = p.age / p.lifetime;
    const Color color = s.color * sample_ramp(s.color_ramp, t);
    const double scale = p.scale * sample_curve(s.scale_curve, t);
    if (scale <= 0 || color.a <= 0) continue;
    const Transform2D at = Transform2D::make(p.position, p.rotation, {scale, scale});
    // The rightmost transform applies first: the particle's own, then the emitter's if positions
    // are local, then the view.
    canvas.set_transform(s.local_coords ? view * emitter * at : view * at);
    if (texture)
      canvas.draw_texture_rect(texture, {-w / 2, -h / 2, w, h}, color);
    else
      canvas.draw_rect({-w / 2, -h / 2, w, h}, color);
  }
  canvas.set_transform(saved);
}

}  // namespace kelvari
