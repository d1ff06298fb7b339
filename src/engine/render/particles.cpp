#include "engine/render/particles.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kelvari {

namespace {
constexpr double kDegToRad = std::numbers::pi / 180.0;
}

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
  particles_.assign(static_cast<size_t>(std::max(0, settings_.amount)), Particle{});
  emit_accumulator_ = 0;
  emitted_ = 0;
  burst_time_ = 0;
  emitting_ = true;
  finished_ = false;
}

void ParticleSystem::set_emitting(bool on) {
  if (on && !emitting_ && (settings_.one_shot || particles_.empty())) {
    restart();
    return;
  }
  emitting_ = on;
}

int ParticleSystem::alive_count() const {
  return static_cast<int>(
      std::count_if(particles_.begin(), particles_.end(), [](const Particle& p) { return p.alive; }));
}

void ParticleSystem::spawn(const Transform2D& emitter) {
  auto slot = std::find_if(particles_.begin(), particles_.end(), [](const Particle& p) { return !p.alive; });
  if (slot == particles_.end()) return;  // all alive: the emitter waits for one to die
  const ParticleSettings& s = settings_;
  Particle& p = *slot;
  p.alive = true;
  p.age = 0;
  p.lifetime = std::max(0.001, s.lifetime * (1.0 - s.lifetime_randomness * rng_.randf()));
  const Vec2 local{s.emission_extents.x * rng_.randf_range(-1, 1), s.emission_extents.y * rng_.randf_range(-1, 1)};
  const double base_angle = std::atan2(s.direction.y, s.direction.x);
  const double angle = base_angle + s.spread_degrees * kDegToRad * rng_.randf_range(-1, 1);
  const double speed = s.velocity_min + (s.velocity_max - s.velocity_min) * rng_.randf();
  Vec2 velocity{std::cos(angle) * speed, std::sin(angle) * speed};
  if (s.local_coords) {
    p.position = local;
  } else {
    p.position = emitter.xform(local);
    velocity = emitter.basis_xform(velocity);
  }
  p.velocity = velocity;
  p.scale = s.scale_min + (s.scale_max - s.scale_min) * rng_.randf();
  p.rotation = 0;
  ++emitted_;
}

void ParticleSystem::update(double delta, const Transform2D& emitter) {
  if (delta <= 0) return;
  const ParticleSettings& s = settings_;
  if (particles_.size() != static_cast<size_t>(std::max(0, s.amount))) {
    particles_.resize(static_cast<size_t>(std::max(0, s.amount)));
  }

  // New particles live through the whole step they are born in.
  if (emitting_) {
    if (s.one_shot) {
      // The burst spreads over the lifetime, compressed toward its start by explosiveness.
      burst_time_ += delta;
      const double window = s.lifetime * (1.0 - std::clamp(s.explosiveness, 0.0, 1.0));
      const int due = window <= 0
                          ? s.amount
                          : std::min(s.amount, static_cast<int>(std::floor(burst_time_ / window * s.amount)) + 1);
      while (emitted_ < due) spawn(emitter);
      if (emitted_ >= s.amount) emitting_ = false;
    } else {
      const double rate = s.emission_rate > 0 ? s.emission_rate : (s.lifetime > 0 ? s.amount / s.lifetime : 0);
      emit_accumulator_ += rate * delta;
      while (emit_accumulator_ >= 1.0) {
        emit_accumulator_ -= 1.0;
        spawn(emitter);
      }
    }
  }
  for (Particle& p : particles_) {
    if (!p.alive) continue;
    p.age += delta;
    if (p.age >= p.lifetime) {
      p.alive = false;
      continue;
    }
    p.velocity += s.gravity * delta;
    if (s.damping > 0) {
      const double speed = p.velocity.length();
      if (speed > 0) p.velocity = p.velocity * (std::max(0.0, speed - s.damping * delta) / speed);
    }
    p.position += p.velocity * delta;
    p.rotation += s.angular_velocity * kDegToRad * delta;
  }

  if (s.one_shot && !emitting_ && alive_count() == 0 && emitted_ > 0) finished_ = true;
}

void ParticleSystem::draw(Canvas& canvas, const std::shared_ptr<Texture>& texture, const Transform2D& emitter,
                          const Transform2D& view) const {
  const Transform2D saved = canvas.transform();
  const ParticleSettings& s = settings_;
  const double w = texture ? texture->width() : 2.0;
  const double h = texture ? texture->height() : 2.0;
  for (const Particle& p : particles_) {
    if (!p.alive) continue;
    const double t = p.age / p.lifetime;
    const Color color = s.color * sample_ramp(s.color_ramp, t);
    const double scale = p.scale * sample_curve(s.scale_curve, t);
    if (scale <= 0 || color.a <= 0) continue;
    const Transform2D at = Transform2D::make(p.position, p.rotation, {scale, scale});
    canvas.set_transform(s.local_coords ? view * emitter * at : view * at);
    if (texture)
      canvas.draw_texture_rect(texture, {-w / 2, -h / 2, w, h}, color);
    else
      canvas.draw_rect({-w / 2, -h / 2, w, h}, color);
  }
  canvas.set_transform(saved);
}

}  // namespace kelvari
