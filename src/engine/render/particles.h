#pragma once
// CPU particles: an emitter with a rate, a lifetime, a velocity cone, gravity, damping,
// a colour ramp and a scale curve, one-shot (a burst) or continuous. The simulation is
// plain arithmetic on a seeded generator, so it runs and tests headless; drawing puts
// every particle of an emitter into one batch.

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/color.h"
#include "engine/core/math2d.h"
#include "engine/core/random.h"
#include "engine/render/canvas.h"

namespace kelvari {

struct ColorStop {
  double offset = 0;  // 0..1 of a particle's life
  Color color;
};

struct CurvePoint {
  double t = 0;  // 0..1 of a particle's life
  double value = 1;
};

struct ParticleSettings {
  int amount = 16;                   // particles alive at most
  double lifetime = 1.0;             // seconds
  double lifetime_randomness = 0.0;  // 0..1: a life may be this much shorter
  double emission_rate = 0.0;        // particles per second; 0: amount / lifetime
  bool one_shot = false;             // emit `amount` once, then stop
  double explosiveness = 0.0;        // 0..1: how much of a one-shot burst comes at once
  Vec2 emission_extents;             // half size of the spawn rectangle (0: a point)
  Vec2 direction{1, 0};
  double spread_degrees = 45.0;  // half angle of the velocity cone
  double velocity_min = 0.0;
  double velocity_max = 0.0;
  Vec2 gravity{0, 98};
  double damping = 0.0;  // pixels per second, per second, against the motion
  double scale_min = 1.0;
  double scale_max = 1.0;
  double angular_velocity = 0.0;  // degrees per second
  Color color{1, 1, 1, 1};
  std::vector<ColorStop> color_ramp;    // multiplies `color` over the life
  std::vector<CurvePoint> scale_curve;  // multiplies the scale over the life
  bool local_coords = false;            // particles move with the emitter
};

struct Particle {
  Vec2 position;
  Vec2 velocity;
  double age = 0;
  double lifetime = 1;
  double scale = 1;
  double rotation = 0;
  bool alive = false;
};

Color sample_ramp(const std::vector<ColorStop>& ramp, double t);
double sample_curve(const std::vector<CurvePoint>& curve, double t);

class ParticleSystem {
 public:
  explicit ParticleSystem(uint64_t seed = 1) : _rng(seed) {}

  // Starts the generator again from `seed`: the same seed and settings replay the same
  // particles, so a screenshot of an effect is the same from run to run.
  void set_seed(uint64_t seed) { _rng.seed(seed); }
  uint64_t seed() const { return _rng.seed_value(); }

  ParticleSettings& settings() { return _settings; }
  const ParticleSettings& settings() const { return _settings; }

  // Starts (or restarts) emitting; a one-shot system bursts again.
  void restart();
  void set_emitting(bool on);
  bool emitting() const { return _emitting; }
  // A one-shot burst has ended and every particle has died.
  bool finished() const { return _finished; }

  // Advances by `delta` seconds; new particles start at `emitter` (origin and rotation).
  void update(double delta, const Transform2D& emitter);
  const std::vector<Particle>& particles() const { return _particles; }
  int alive_count() const;

  // Draws every live particle as the texture (or a 2x2 square without one) centred on it.
  // `emitter` is the transform given to update; `view` maps its space onto the canvas
  // (a camera or a canvas layer).
  void draw(Canvas& canvas, const std::shared_ptr<Texture>& texture, const Transform2D& emitter,
            const Transform2D& view = {}) const;

 private:
  void spawn(const Transform2D& emitter);

  ParticleSettings _settings;
  Pcg32 _rng;
  std::vector<Particle> _particles;
  double _emit_accumulator = 0;
  int _emitted = 0;
  double _burst_time = 0;
  bool _emitting = false;
  bool _finished = false;
};

}  // namespace kelvari
