// The keyframe sampler and the closed-form curves every pooled effect reads:
// step tables, linear tables with per-segment easing and their rest values
// outside the keys, zero-length segments, and colours blended per component.

#include <gtest/gtest.h>

#include "game/presentation/effects/floating_text_renderers.h"
#include "game/presentation/effects/heal_hit_renderers.h"
#include "game/presentation/effects/keyframes.h"
#include "game/presentation/effects/sprite_renderers.h"

namespace kelvari::effects {
namespace {

TEST(EffectKeyframes, StepTablesHoldTheLastKeyAtOrBeforeTheTime) {
  struct Case {
    double t;
    int frame;
  };
  const Case cases[] = {{-0.1, 0}, {0.0, 0}, {0.0999, 0}, {0.1, 1}, {0.149, 1}, {0.15, 2}, {5.0, 2}};
  for (const Case& c : cases) EXPECT_EQ(sample_steps(HitFXRenderer::FRAME_KEYS, c.t), c.frame) << c.t;
}

TEST(EffectKeyframes, LinearTablesBlendInsideTheKeysAndRestOutside) {
  struct Case {
    double t;
    Vec2 scale;
  };
  // The damage punch, whose rest value (1, 1) holds before 0 and after 0.3 s.
  const Case cases[] = {{-0.01, {1, 1}},       {0.0, {1, 1}}, {0.025, {2.25, 1.75}}, {0.05, {3.5, 2.5}},
                        {0.125, {2.89, 2.39}}, {0.3, {1, 1}}, {0.31, {1, 1}},        {9.0, {1, 1}}};
  for (const Case& c : cases) {
    const Vec2 s = DamagePopupRenderer::DMG_SCALE_KEYS(c.t);
    EXPECT_NEAR(s.x, c.scale.x, 1e-9) << c.t;
    EXPECT_NEAR(s.y, c.scale.y, 1e-9) << c.t;
  }
  // A table whose rest value is not its last key: the fade of a hit sprite is 0 outside.
  EXPECT_DOUBLE_EQ(HitFXRenderer::FADE_KEYS(-0.5), 0.0);
  EXPECT_DOUBLE_EQ(HitFXRenderer::FADE_KEYS(0.15), 0.5);
}

TEST(EffectKeyframes, AZeroLengthSegmentGivesTheLaterKeyInsteadOfDividingByZero) {
  const LinearTable<double, 3> jump{{{0.2, 1.0}, {0.2, 5.0}, {1.0, 9.0}}, -1.0};
  EXPECT_DOUBLE_EQ(jump(0.2), 5.0);
  EXPECT_DOUBLE_EQ(jump(0.6), 7.0);
  EXPECT_DOUBLE_EQ(jump(0.1), -1.0);
}

TEST(EffectKeyframes, SegmentsEaseThroughTheEngineCurves) {
  // The shield's swell: eased out to 1.3, then eased in and out back to 1.
  EXPECT_NEAR(ShieldFXRenderer::SCALE_KEYS(0.025), 1.175, 1e-9);
  EXPECT_NEAR(ShieldFXRenderer::SCALE_KEYS(0.075), 1.15, 1e-9);
  EXPECT_NEAR(ShieldFXRenderer::SCALE_KEYS(0.0875), 1.3 - 0.3 * 0.875, 1e-9);
}

TEST(EffectKeyframes, ColoursBlendPerComponent) {
  const Color white{1, 1, 1, 1}, yellow{0.973, 0.973, 0.314, 1.0};
  const Color mid = HitFXRenderer::COLOR_RAMP((0.152 + 0.205) / 2);
  EXPECT_NEAR(mid.r, (white.r + yellow.r) / 2, 1e-9);
  EXPECT_NEAR(mid.b, (white.b + yellow.b) / 2, 1e-9);
  EXPECT_EQ(HitFXRenderer::COLOR_RAMP(1.5), (Color{0.973, 0.188, 0.031, 1.0}));
}

TEST(EffectKeyframes, ClosedFormCurvesClampTheirInput) {
  struct Case {
    double (*curve)(double);
    double x;
    double value;
  };
  const Case cases[] = {{ease_out_quad, 0.5, 0.75},
                        {ease_out_quad, -1, 0},
                        {ease_out_quad, 2, 1},
                        {ease_in_quad, 0.5, 0.25},
                        {ease_in_quad, 3, 1},
                        {ease_in_out_quad, 0.25, 0.125},
                        {ease_in_out_quad, 0.75, 0.875},
                        {ease_out_long, 0, 0},
                        {ease_out_long, 1, 1},
                        {ease_out_long, 0.5, 1 - std::pow(0.5, 1 / 0.35)}};
  for (const Case& c : cases) EXPECT_NEAR(c.curve(c.x), c.value, 1e-12) << c.x;
}

}  // namespace
}  // namespace kelvari::effects
