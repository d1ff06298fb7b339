// Shield flashes, swings and trinket floaters: the shield's swell and fade,
// the swing's turn toward its target with the reach scaling with the arc,
// and the floaters' pop, rise, fade, stagger, stacking order, pause, cancel
// and flush.

#include <gtest/gtest.h>

#include <numbers>

#include "engine/core/log.h"
#include "game/presentation/effects/effects_fixture.h"
#include "game/presentation/effects/sprite_renderers.h"

namespace kelvari::effects::test {
namespace {

// Plays shield flashes, swings and trinket floaters, steps them to chosen ages and reads their
// live records and draw commands. Shields and swings appear in `active()` as soon as `play`
// returns, while trinket floaters wait in a queue and come out on later steps, at least 0.2 s
// apart. That queue is why the trinket tests depend on the order and size of their steps. Each
// test adds its own renderer, so no queue or stacking count carries over from another test.
class SpriteFxTest : public EffectsTest {};

TEST_F(SpriteFxTest, AShieldSwellsSettlesAndFadesOnTime) {
  struct Case {
    double t;
    double scale;
    double alpha;
    int frame;
  };
  // Each case starts a new flash and jumps to its age in one step. The last two pin the end: at
  // 0.385 s the flash is fully clear, yet at 0.395 s it is still in the list, so fading out and
  // being removed are separate moments.
  const Case cases[] = {{0.025, 1.175, 1, 0},   {0.075, 1.15, 1, 0}, {0.1, 1.0, 1, 1},  {0.2, 1.0, 1, 2},
                        {0.3465, 1.0, 0.25, 3}, {0.385, 1.0, 0, 3},  {0.395, 1.0, 0, 3}};
  auto& r = add<ShieldFXRenderer>();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.t);
    r.play({50, 60});
    step(c.t);
    ASSERT_EQ(r.active().size(), 1u);
    const EffectItem& ci = *r.active().front().ci;
    // The item's transform holds the position alone; the swell shows in the drawn rectangle. At
    // 0.025 s that is 48 * 1.175 = 56.4 px wide.
    EXPECT_EQ(ci.transform(), Transform2D::translation({50, 60}));
    const auto regions = commands_of(ci, DrawKind::TEXTURE_REGION);
    ASSERT_EQ(regions.size(), 1u);
    EXPECT_NEAR(regions[0].rect.size.x, 48 * c.scale, 1e-9);
    EXPECT_NEAR(regions[0].color.a, c.alpha, 1e-9);
    // Frames lie side by side, 48 px each, so frame 2 is read from x = 96. The strip stays on
    // frame 3 once it gets there.
    EXPECT_EQ(regions[0].source, (Rect2{48.0 * c.frame, 0, 48, 48}));
    step(1.0);
    ASSERT_TRUE(r.active().empty());
  }
}

TEST_F(SpriteFxTest, ASwingTurnsTowardItsTargetAndItsReachScalesWithTheArc) {
  auto& r = add<SwingFXRenderer>();
  r.play({0, 0}, {0, 100}, "electric");
  step(0.06);
  const auto& s = r.active().front();
  // The target is straight below, and y grows downward, so the angle from +x is a positive 90
  // degrees.
  EXPECT_NEAR(s.rotation, std::numbers::pi / 2, 1e-12) << "a quarter turn";
  const auto regions = commands_of(*s.ci, DrawKind::TEXTURE_REGION);
  ASSERT_EQ(regions.size(), 1u);
  EXPECT_EQ(regions[0].source, (Rect2{48, 0, 48, 48})) << "frame 1 from 0.05 s";
  EXPECT_EQ(regions[0].color, (Color{1, 1, 1, 1}));
  // Takes the middle of the drawn rectangle into the parent's space, so rotation, scale and offset
  // are checked together.
  const Vec2 centre = s.ci->transform().xform(regions[0].rect.position + regions[0].rect.size * 0.5);
  EXPECT_NEAR(centre.x, 0, 1e-9);
  // The distance grows with the scale, 48 px at scale 1, so a larger arc also sits further out.
  // The test reads the scale from the record because it may lie anywhere in the range checked
  // below.
  EXPECT_NEAR(centre.y, 48 * s.scale, 1e-9) << "the arc lies below the attacker";
  EXPECT_GE(s.scale, SwingFXRenderer::SCALE_MIN);
  EXPECT_LE(s.scale, SwingFXRenderer::SCALE_MAX);
  step(0.1);  // past 0.15 s
  EXPECT_TRUE(r.active().empty());

  LogCapture log;
  r.play({0, 0}, {1, 0}, "wobbly");
  EXPECT_EQ(log.count("SwingFXRenderer: Unknown fx type 'wobbly'"), 1u);
  EXPECT_TRUE(r.active().empty());
}

TEST_F(SpriteFxTest, AFloaterPopsRisesAndFades) {
  struct Case {
    double t;
    double scale;
    double above;
    double alpha;
  };
  const double l55 = 0.55 / 1.1;
  // The rise is 16 px on top of a 20 px start and slows with age. At half of 1.1 s it is 16 * (1 -
  // 0.5^2.857), about 13.8, so the floater is 33.8 px up.
  const Case cases[] = {{0.025, 1.45, 20 + 16 * (1 - std::pow(1 - 0.025 / 1.1, 1 / 0.35)), 1},
                        {0.1, 1.25, 20 + 16 * (1 - std::pow(1 - 0.1 / 1.1, 1 / 0.35)), 1},
                        {0.55, 1.0, 20 + 16 * (1 - std::pow(1 - l55, 1 / 0.35)), 1},
                        {0.8525, 1.0, 20 + 16 * (1 - std::pow(1 - 0.775, 1 / 0.35)), 0.5}};
  // Checks the formula itself against a number worked out separately, since the expected heights
  // are computed here.
  EXPECT_NEAR(cases[2].above, 33.8, 0.05);
  auto& r = add<TrinketGrantRenderer>();
  const auto icon = test_texture(16, 16);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.t);
    r.play({100, 100}, icon);
    step(c.t);  // comes out on this update and advances by it
    ASSERT_EQ(r.active().size(), 1u);
    const EffectItem& ci = *r.active().front().ci;
    EXPECT_NEAR(100 - ci.transform().origin.y, c.above, 1e-9);
    const auto rects = commands_of(ci, DrawKind::TEXTURE_RECT);
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_NEAR(rects[0].rect.size.x, 16 * c.scale, 1e-9);
    EXPECT_NEAR(rects[0].color.a, c.alpha, 1e-9);
    // Ends this floater and also lets the 0.2 s gap run out, so the next case's floater comes out
    // on its first step.
    step(2.0);
  }
}

TEST_F(SpriteFxTest, GrantsComeOutOneAtATimeStackedAboveTheOlderOnes) {
  auto& r = add<TrinketGrantRenderer>();
  const auto icon = test_texture(16, 16);
  for (int i = 0; i < 3; ++i) r.play({100, 100}, icon);
  r.play({100, 100}, nullptr);  // ignored
  // Nothing is shown by `play` itself: three icons wait and the null one was never queued.
  EXPECT_EQ(r.queued(), 3u);
  const double frame = 1.0 / 64.0;  // exact in binary, so the 0.2 s falls between two frames
  std::vector<int> shown_at;        // frames at which a floater came out
  for (int f = 1; f <= 40; ++f) {
    const size_t before = r.active().size();
    step(frame);
    // The loop covers 0.625 s, less than a floater's life, so the count can only grow and a rise
    // marks a new one.
    if (r.active().size() > before) shown_at.push_back(f);
  }
  // The first at the next update, each further one at the first update 0.2 s after the one before.
  ASSERT_EQ(shown_at.size(), 3u);
  EXPECT_EQ(shown_at[0], 1);
  // 0.2 s is 12.8 frames of 1/64 s: after 12 frames 0.1875 s have passed, too few, and after 13 it
  // is 0.2031 s.
  EXPECT_EQ(shown_at[1] - shown_at[0], 13);
  EXPECT_EQ(shown_at[2] - shown_at[1], 13);
  ASSERT_EQ(r.active().size(), 3u);
  EXPECT_EQ(r.active()[0].ci->z_index(), 50);
  EXPECT_EQ(r.active()[1].ci->z_index(), 51);
  EXPECT_EQ(r.active()[2].ci->z_index(), 52);
  // Newer ones start lower, under the risen older ones, and draw over them.
  EXPECT_GT(r.active()[2].ci->transform().origin.y, r.active()[0].ci->transform().origin.y);
  step(2.0);
  EXPECT_TRUE(r.active().empty());
  EXPECT_EQ(r.z_counter(), 0) << "an idle renderer starts the next burst at 50 again";
}

TEST_F(SpriteFxTest, APauseFreezesFloatersAndTheQueueAndLosesNone) {
  auto& r = add<TrinketGrantRenderer>();
  const auto icon = test_texture(16, 16);
  int finished = 0;
  r.fx_finished.connect([&] { ++finished; });
  r.play({0, 0}, icon);
  for (int i = 0; i < 5; ++i) step(0.1);
  ASSERT_EQ(r.active().size(), 1u);
  ASSERT_NEAR(r.active()[0].elapsed, 0.5, 1e-9);
  r.play({0, 0}, icon);
  r.play({0, 0}, icon);
  r.set_paused(true);
  const Transform2D frozen = r.active()[0].ci->transform();
  // Far longer than a floater's 1.1 s, so one that went on ageing unseen would be gone by now.
  for (int i = 0; i < 50; ++i) step(0.1);  // 5 s
  EXPECT_NEAR(r.active()[0].elapsed, 0.5, 1e-9);
  EXPECT_EQ(r.active()[0].ci->transform(), frozen) << "keeps its last drawing";
  EXPECT_EQ(r.queued(), 2u);
  r.set_paused(false);
  step(0.1);
  // The second comes out on the first step after the pause, as more than 0.2 s had already passed
  // since the first when the pause began.
  EXPECT_EQ(r.active().size(), 2u);
  EXPECT_NEAR(r.active()[0].elapsed, 0.6, 1e-9) << "continues from 0.5 s";
  step(0.1);
  EXPECT_EQ(r.active().size(), 2u) << "the third waits its 0.2 s";
  step(0.1);
  EXPECT_EQ(r.active().size(), 3u);
  for (int i = 0; i < 30; ++i) step(0.1);
  EXPECT_EQ(finished, 3) << "none lost";
}

TEST_F(SpriteFxTest, CancelPendingLetsShownFloatersFinishAndFlushClearsEverything) {
  auto& r = add<TrinketGrantRenderer>();
  const auto icon = test_texture(16, 16);
  int finished = 0;
  r.fx_finished.connect([&] { ++finished; });
  for (int i = 0; i < 5; ++i) r.play({0, 0}, icon);
  step(0.01);
  step(0.2);
  ASSERT_EQ(r.active().size(), 2u);
  ASSERT_EQ(r.queued(), 3u);
  r.cancel_pending();
  // Two seconds would be enough for the three queued ones to come out if they had been kept.
  for (int i = 0; i < 20; ++i) step(0.1);
  EXPECT_EQ(finished, 2) << "the three queued never show";

  for (int i = 0; i < 3; ++i) r.play({0, 0}, icon);
  step(0.01);
  // Leaves two floaters shown and one queued, so the flush has both kinds to clear, and a pause to
  // lift as well.
  step(0.2);
  r.set_paused(true);
  r.flush();
  EXPECT_FALSE(r.paused());
  EXPECT_TRUE(r.active().empty());
  EXPECT_EQ(r.queued(), 0u);
  EXPECT_EQ(finished, 2) << "flushed floaters emit nothing";
  EXPECT_EQ(r.pooled(), size_t(TrinketGrantRenderer::POOL_SIZE));
  r.play({0, 0}, icon);
  step(0.25);  // the stagger still counts from the last one out
  ASSERT_EQ(r.active().size(), 1u);
  // The stacking count was reset too, although these floaters were flushed rather than run to
  // their end.
  EXPECT_EQ(r.active()[0].ci->z_index(), 50);
}

}  // namespace
}  // namespace kelvari::effects::test
