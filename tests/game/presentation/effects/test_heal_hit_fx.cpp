// Heals and strikes: a heal lives until its last bubble, unborn bubbles stay
// hidden, bubble and sparkle frames over their lives; strike sprites by type
// (size, fade, frame by time), sparks on their closed-form paths with the
// colour bands and the last-20 % fade, each type's own sound, and unknown
// types that warn and draw nothing.

#include <gtest/gtest.h>

#include <numbers>

#include "engine/core/log.h"
#include "game/presentation/audio/audio_manager.h"
#include "game/presentation/effects/effects_fixture.h"
#include "game/presentation/effects/heal_hit_renderers.h"

namespace kelvari::effects::test {
namespace {

// Plays heals and strikes at known anchors and replaces the random delays and lifetimes through
// active_for_test() wherever an exact moment matters. An effect stays in active() until its last
// part has ended, then signals once and gives its items back to the pools. The drawing is checked
// through the recorded commands. Sounds are checked through their cooldown or the audio counters,
// because nothing is listened to.
class HealHitTest : public EffectsTest {};

TEST_F(HealHitTest, AHealLastsUntilItsLastBubbleAndFinishesOnce) {
  auto& r = add<HealFXRenderer>();
  int finished = 0;
  r.fx_finished.connect([&] { ++finished; });
  r.play({100, 100});
  ASSERT_EQ(r.active().size(), 1u);
  // Fixed lives instead of the random ones: sparkles and three bubbles end by
  // 0.3 s; the last bubble is born late.
  auto& particles = r.active_for_test().front().particles;
  // Gives every particle the same life, from 0 to 0.3 s, before one of them is changed.
  for (auto& p : particles) {
    p.spawn_delay = 0;
    p.lifetime = 0.3;
  }
  // Born at 0.5 s and living 0.2 s, this bubble ends at 0.7 s. Between 0.3 and 0.5 s no particle
  // is visible, which is the gap in which the heal must not be taken for finished.
  particles[0].spawn_delay = 0.5;
  particles[0].lifetime = 0.2;
  step(0.1);
  EXPECT_FALSE(particles[0].ci->visible()) << "not born yet";
  EXPECT_TRUE(particles[1].ci->visible());
  step(0.3);  // 0.4 s: all but the late bubble have ended
  ASSERT_EQ(r.active().size(), 1u) << "an unborn bubble keeps the heal alive";
  EXPECT_FALSE(particles[5].ci->visible());
  step(0.2);  // 0.6 s: the late bubble shows
  EXPECT_TRUE(r.active().front().particles[0].ci->visible());
  // Brings the total to 0.71 s, just past the end of the late bubble.
  step(0.11);
  EXPECT_TRUE(r.active().empty());
  EXPECT_EQ(finished, 1);
  EXPECT_EQ(r.pooled(), size_t(HealFXRenderer::POOL_SIZE));
}

TEST_F(HealHitTest, BubbleAndSparkleFramesOverTheirLives) {
  struct Case {
    double life;
    double offset;
    int frame;
  };
  // Offset 0 stays on frame 0; 0.99 starts on frame 3 and steps back late as the curve falls.
  const Case bubbles[] = {{0.0, 0.0, 0}, {0.9, 0.0, 0}, {0.0, 0.99, 3}, {0.5, 0.99, 3}, {1.0, 0.99, 1}};
  for (const Case& c : bubbles) EXPECT_EQ(HealFXRenderer::bubble_frame(c.life, c.offset), c.frame) << c.life;
  // Sparkles show four frames in even quarters of their life: 0.3 * 4 = 1.2 gives frame 1 and 0.9
  // * 4 = 3.6 gives frame 3. The offset column is not used here.
  const Case sparkles[] = {{0.1, 0, 0}, {0.3, 0, 1}, {0.6, 0, 2}, {0.9, 0, 3}};
  for (const Case& c : sparkles) EXPECT_EQ(HealFXRenderer::sparkle_frame(c.life), c.frame) << c.life;
}

TEST_F(HealHitTest, HealParticlesDrawTheirSheetFrameAtTheirPlace) {
  auto& r = add<HealFXRenderer>();
  r.play({60, 40});
  auto& particles = r.active_for_test().front().particles;
  // Removes the random birth delays, so the sparkle is already born at 0.05 s and has a command to
  // inspect.
  for (auto& p : particles) p.spawn_delay = 0;
  step(0.05);
  // Bubbles come first in the list, so the index BUBBLE_COUNT is the first sparkle.
  const auto& sparkle = particles[HealFXRenderer::BUBBLE_COUNT];
  const auto regions = commands_of(*sparkle.ci, DrawKind::TEXTURE_REGION);
  ASSERT_EQ(regions.size(), 1u);
  EXPECT_EQ(regions[0].source, (Rect2{0, 0, 16, 16})) << "its first quarter: frame 0 of 4";
  EXPECT_EQ(sparkle.ci->transform().origin, (Vec2{60, 40} + sparkle.offset));
  EXPECT_EQ(sparkle.ci->z_index(), HealFXRenderer::Z_INDEX);
}

TEST_F(HealHitTest, HitSpritesBySizeFadeAndFrameOverTime) {
  auto& r = add<HitFXRenderer>();
  struct Case {
    const char* type;
    double t;
    double width;  // before the random size factor
    double alpha;
    double source_x;
  };
  // The normal strike is drawn at 0.6 of its 32 px frame and fades evenly from 0.1 to 0.2 s: 0.12
  // s gives 0.8 and 0.17 s gives 0.3. The electric one is still opaque at 0.15 s. The source x
  // moves in steps of 32, one frame each, so 64 is the third frame.
  const Case cases[] = {{"normal", 0.05, 32 * 0.6, 1.0, 0},
                        {"normal", 0.12, 32 * 0.6, 0.8, 32},
                        {"normal", 0.17, 32 * 0.6, 0.3, 64},
                        {"electric", 0.15, 32, 1.0, 64},
                        {"proj_fire", 0.08, 32, 1.0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.type << " at " << c.t);
    r.play({80, 80}, c.type);
    step(c.t);
    const auto& hit = r.active().front();
    const auto regions = commands_of(*hit.sprite_ci, DrawKind::TEXTURE_REGION);
    ASSERT_EQ(regions.size(), 1u);
    // The random size factor is in the item's transform, not in the rectangle, which is why the
    // width can be compared exactly while the scale is only checked against its range.
    EXPECT_NEAR(regions[0].rect.size.x, c.width, 1e-9);
    EXPECT_EQ(regions[0].rect.position, regions[0].rect.size * -0.5) << "centred";
    EXPECT_NEAR(regions[0].color.a, c.alpha, 1e-9);
    EXPECT_EQ(regions[0].source.position.x, c.source_x);
    const Vec2 scale = hit.sprite_ci->transform().get_scale();
    EXPECT_NEAR(scale.x, hit.scale, 1e-9);
    EXPECT_GE(hit.scale, HitFXRenderer::SPRITE_SCALE_MIN);
    EXPECT_LE(hit.scale, HitFXRenderer::SPRITE_SCALE_MAX);
    step(1.0);
    ASSERT_TRUE(r.active().empty());
  }
}

TEST_F(HealHitTest, SparkColoursRunWhiteYellowOrangeRedAndFadeAtTheEnd) {
  struct Case {
    double life;
    Color colour;
  };
  const Color white{1, 1, 1, 1}, yellow{0.973, 0.973, 0.314, 1}, orange{0.973, 0.565, 0.094, 1},
      red{0.973, 0.188, 0.031, 1};
  // Samples lie on either side of each colour change, not on it. Over the last fifth of the life
  // the alpha falls evenly to zero: at 0.9 it is (1 - 0.9) / 0.2 = 0.5.
  const Case cases[] = {{0.0, white},
                        {0.15, white},
                        {0.21, yellow},
                        {0.4, yellow},
                        {0.46, orange},
                        {0.7, orange},
                        {0.74, red},
                        {0.8, red},
                        {0.9, red.with_alpha(0.5)},
                        {1.0, red.with_alpha(0.0)}};
  for (const Case& c : cases) {
    const Color got = HitFXRenderer::spark_color(c.life);
    EXPECT_NEAR(got.r, c.colour.r, 1e-9) << c.life;
    EXPECT_NEAR(got.g, c.colour.g, 1e-9) << c.life;
    EXPECT_NEAR(got.b, c.colour.b, 1e-9) << c.life;
    EXPECT_NEAR(got.a, c.colour.a, 1e-9) << c.life;
  }
}

TEST_F(HealHitTest, SparksFollowTheirClosedFormPathNotAnIntegratedOne) {
  auto& r = add<HitFXRenderer>();
  const Vec2 anchor{120, 90};
  r.play(anchor, "normal");
  auto& hit = r.active_for_test().front();
  // Long enough for each spark to be alive at 0.3 s, and it puts them all at the same 60 % of
  // their life for the colour check.
  for (auto& s : hit.particles) s.lifetime = 0.5;
  for (int i = 0; i < 3; ++i) step(0.1);  // three uneven-free steps; a stepped path would drift
  for (const auto& s : hit.particles) {
    const double t = 0.3;
    const Vec2 d = s.velocity / s.velocity.length();
    // Start plus velocity times t plus half the acceleration times t squared. The acceleration is
    // 500 against the direction of flight plus 500 downwards, so each part adds 500 * 0.045 = 22.5
    // px after 0.3 s. Moving and then updating the speed in three steps of 0.1 s would add only
    // 15.
    const Vec2 expected = anchor + s.offset + s.velocity * t + (d * -500.0 + Vec2{0, 500}) * (0.5 * t * t);
    EXPECT_NEAR(s.ci->transform().origin.x, expected.x, 1e-9);
    EXPECT_NEAR(s.ci->transform().origin.y, expected.y, 1e-9);
    const double speed = s.velocity.length();
    // The small slack covers rounding, as the speed is computed back from the vector's components.
    EXPECT_GE(speed, HitFXRenderer::VELOCITY_MIN - 1e-9);
    EXPECT_LE(speed, HitFXRenderer::VELOCITY_MAX + 1e-9);
    const auto rects = commands_of(*s.ci, DrawKind::TEXTURE_RECT);
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_EQ(rects[0].color, HitFXRenderer::spark_color(0.6)) << "orange at 60 % of its life";
  }
}

TEST_F(HealHitTest, AStrikeEndsWithTheLaterOfItsSpriteAndItsLongestSpark) {
  auto& r = add<HitFXRenderer>();
  int finished = 0;
  r.fx_finished.connect([&] { ++finished; });
  r.play({0, 0}, "electric");
  auto& hit = r.active_for_test().front();
  for (auto& s : hit.particles) s.lifetime = 0.25;
  // One spark outlives the others, so the moments at which the sprite (0.2 s), most sparks (0.25
  // s) and the whole strike (0.4 s) end can be told apart.
  hit.particles[3].lifetime = 0.4;
  step(0.2);
  EXPECT_FALSE(hit.sprite_ci->visible()) << "the sprite is done at 0.2 s";
  step(0.1);
  ASSERT_EQ(r.active().size(), 1u);
  EXPECT_FALSE(r.active().front().particles[0].ci->visible());
  EXPECT_TRUE(r.active().front().particles[3].ci->visible());
  step(0.1);
  EXPECT_TRUE(r.active().empty());
  EXPECT_EQ(finished, 1);
  // Sprites and sparks come from separate pools, and both must be full again.
  EXPECT_EQ(r.pooled_sprites(), size_t(HitFXRenderer::SPRITE_POOL_SIZE));
  EXPECT_EQ(r.pooled_particles(), size_t(HitFXRenderer::PARTICLE_POOL_SIZE));
}

TEST_F(HealHitTest, EachTypePlaysItsOwnSoundAndUnknownTypesWarnAndDrawNothing) {
  auto& r = add<HitFXRenderer>();
  auto tackle = h.audio().sound_effect(std::string(HitFXRenderer::DEFAULT_SFX));
  auto fire = h.audio().sound_effect(std::string(HitFXRenderer::FIRE_HIT_SFX));
  ASSERT_TRUE(tackle && fire) << "the sound assets ship";
  // The checks below need a real cooldown: with none, play() would succeed whether or not the
  // sound had just been used.
  ASSERT_GT(tackle->cooldown, 0.0);
  // A sound that just played is held back by its cooldown: that tells which one played.
  r.play({0, 0}, "proj_fire");
  EXPECT_FALSE(fire->play()) << "the fire impact sound played";
  // This check itself plays the tackle and starts its cooldown, so time has to pass before the
  // tackle can be tested again.
  EXPECT_TRUE(tackle->play()) << "and the tackle sound did not";
  h.step(10);
  r.play({0, 0}, "proj_neutral");
  EXPECT_FALSE(tackle->play()) << "types without a sound of their own play the tackle";

  // Lets the cooldowns run out once more; otherwise the tackle from the last case would hide
  // whether the unknown type made a sound.
  h.step(10);
  LogCapture log;
  const size_t before = r.active().size();
  r.play({0, 0}, "sparkly");
  EXPECT_EQ(log.count("HitFXRenderer: Unknown fx type 'sparkly'"), 1u);
  EXPECT_EQ(r.active().size(), before);
  EXPECT_TRUE(tackle->play()) << "no sound for an unknown type";
  EXPECT_FALSE(r.has_fx("sparkly"));
  EXPECT_TRUE(r.has_fx("proj_poison"));
}

TEST_F(HealHitTest, AHealPlaysBothSoundsOncePerFrameHoweverManyAlliesItReaches) {
  auto& r = add<HealFXRenderer>();
  // Queued and already played sounds are added together, so the difference counts the new ones
  // whichever state they are in.
  const int before = h.audio().queued() + int(h.audio().played_count());
  // Six heals in one frame ask for twelve sounds, and the cooldown lets two through. The visuals
  // are not limited in this way: all six heals are active.
  for (int i = 0; i < 6; ++i) r.play({double(40 * i), 100});
  EXPECT_EQ(h.audio().queued() + int(h.audio().played_count()) - before, 2)
      << "the bubble and the shine, each held by its cooldown";
  EXPECT_EQ(r.active().size(), 6u);
}

}  // namespace
}  // namespace kelvari::effects::test
