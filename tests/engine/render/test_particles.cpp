// The CPU particle simulation under a fixed step, headless.

#include <gtest/gtest.h>

#include "engine/render/particles.h"

namespace kelvari {
namespace {

// Steps particle systems by fixed amounts of time and compares counts, positions and speeds with
// hand-worked values. The shared settings describe the simplest burst: 20 particles at once,
// straight up at 100 px/s, with no spread or gravity, and tests override just what they study.
// Each system gets its seed when built, then its settings, then a restart, and only after that is
// it updated. The ramp and curve samplers are checked alone first, then through the vertices a
// drawn system produces.
ParticleSettings burst() {
  ParticleSettings s;
  s.amount = 20;
  s.lifetime = 1.0;
  s.one_shot = true;
  s.explosiveness = 1.0;
  s.velocity_min = s.velocity_max = 100;
  s.direction = {0, -1};
  s.spread_degrees = 0;
  s.gravity = {0, 0};
  return s;
}

TEST(Particles, ExplosiveBurstSpawnsAtOnceMovesAndFinishes) {
  ParticleSystem ps(7);
  ps.settings() = burst();
  ps.restart();
  const Transform2D at = Transform2D::translation({50, 50});
  // This single update both spawns the burst and moves it a full step, so every particle ends at y
  // = 50 - 10 = 40.
  ps.update(0.1, at);
  EXPECT_EQ(ps.alive_count(), 20);
  for (const Particle& p : ps.particles()) {
    ASSERT_TRUE(p.alive);
    EXPECT_NEAR(p.position.x, 50, 1e-9);
    EXPECT_NEAR(p.position.y, 50 - 100 * 0.1, 1e-9) << "moved up at 100 px/s for one step";
  }
  EXPECT_FALSE(ps.finished());
  // Ten more steps bring the age to 1.1 s, safely past the 1 s lifetime despite rounding in the
  // sum of steps.
  for (int i = 0; i < 10; ++i) ps.update(0.1, at);
  EXPECT_EQ(ps.alive_count(), 0);
  EXPECT_TRUE(ps.finished());
  EXPECT_FALSE(ps.emitting());
  ps.update(0.5, at);  // a finished burst stays finished
  EXPECT_EQ(ps.alive_count(), 0);
  ps.set_emitting(true);  // and bursts again when asked
  ps.update(0.01, at);
  EXPECT_EQ(ps.alive_count(), 20);
}

TEST(Particles, NonExplosiveBurstSpreadsOverTheLifetime) {
  ParticleSystem ps(1);
  ParticleSettings s = burst();
  s.explosiveness = 0.0;
  ps.settings() = s;
  ps.restart();
  ps.update(0.25, {});
  const int early = ps.alive_count();
  EXPECT_GT(early, 0);
  // After a quarter of the lifetime some particles must be out, but not all 20; the later update
  // must add more.
  EXPECT_LT(early, 20);
  ps.update(0.5, {});
  EXPECT_GT(ps.alive_count(), early);
}

TEST(Particles, ContinuousRateGravityAndDamping) {
  ParticleSystem ps(3);
  ParticleSettings s;
  s.amount = 100;
  s.lifetime = 10;
  s.emission_rate = 80;  // a fire layer's rate
  s.gravity = {0, 50};
  s.velocity_min = s.velocity_max = 0;
  ps.settings() = s;
  ps.restart();
  for (int i = 0; i < 60; ++i) ps.update(1.0 / 60.0, {});
  // One second at 80 per second stays under the limit of 100, and with a 10 s lifetime none has
  // died yet. The tolerance of 1 allows for rounding at the step edge.
  EXPECT_NEAR(ps.alive_count(), 80, 1);
  // The oldest particle has fallen under gravity: v = g t, about 50 px/s after a second.
  double fastest = 0;
  for (const Particle& p : ps.particles())
    if (p.alive) fastest = std::max(fastest, p.velocity.y);
  EXPECT_NEAR(fastest, 50, 2);

  ParticleSystem damped(3);
  ParticleSettings d = burst();
  d.damping = 100;  // exactly cancels the 100 px/s start speed in one second
  damped.settings() = d;
  damped.restart();
  for (int i = 0; i < 12; ++i) damped.update(0.05, {});
  for (const Particle& p : damped.particles()) {
    if (!p.alive) continue;
    // Damping takes off a fixed 100 px/s each second, so 0.6 s leaves 40 px/s; a proportional
    // decay would give another figure.
    EXPECT_NEAR(p.velocity.length(), 100 - 100 * 0.6, 1e-6);  // 12 steps of 0.05 s
  }
}

TEST(Particles, RampsCurvesAndOneBatchPerEmitter) {
  const std::vector<ColorStop> ramp{{0, Color{1, 0, 0, 1}}, {1, Color{0, 0, 1, 0}}};
  EXPECT_EQ(sample_ramp(ramp, 0.5), (Color{0.5, 0, 0.5, 0.5}));
  EXPECT_EQ(sample_ramp(ramp, -1), ramp.front().color);
  EXPECT_EQ(sample_ramp(ramp, 2), ramp.back().color);
  EXPECT_EQ(sample_ramp({}, 0.3), (Color{1, 1, 1, 1}));
  const std::vector<CurvePoint> curve{{0, 0}, {0.25, 1}, {1, 0}};
  // 0.125 is halfway up the rise from 0 to 0.25, and 0.625 is halfway down the fall from 0.25 to
  // 1, so both give 0.5.
  EXPECT_DOUBLE_EQ(sample_curve(curve, 0.125), 0.5);
  EXPECT_DOUBLE_EQ(sample_curve(curve, 0.625), 0.5);

  ParticleSystem ps(9);
  ps.settings() = burst();
  ps.settings().color_ramp = ramp;
  ps.restart();
  ps.update(0.5, {});
  auto tex = Texture::from_image(Image(4, 4, Rgba8{255, 255, 255, 255}));
  DrawList list;
  Canvas c(list);
  ps.draw(c, tex, {});
  ASSERT_EQ(list.batches.size(), 1u);
  // All 20 particles are still alive at half their lifetime, and each is a quad of two triangles.
  EXPECT_EQ(list.triangle_count(), 40u);
  EXPECT_NEAR(list.vertices[0].a, 0.5, 1e-6);  // halfway through life on the ramp
}

TEST(Particles, SameSeedSameParticles) {
  ParticleSettings s = burst();
  s.spread_degrees = 180;
  s.velocity_min = 10;
  s.velocity_max = 90;
  ParticleSystem a(42), b(42);
  a.settings() = s;
  b.settings() = s;
  a.restart();
  b.restart();
  a.update(0.2, {});
  b.update(0.2, {});
  // Both systems had the same seed, settings and step, so the random spread and speeds must match
  // particle by particle, in storage order too.
  for (size_t i = 0; i < a.particles().size(); ++i) EXPECT_EQ(a.particles()[i].position, b.particles()[i].position);
}

}  // namespace
}  // namespace kelvari
