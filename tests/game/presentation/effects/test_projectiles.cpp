// Projectiles: the arc and the flight angle, a one-step flight and one of no
// length, ribbon caps, the harm diamond and its pale core, particle rates and
// poison frames, pool growth past four fire flights, unknown types, flights
// bound to a node that is disabled or freed, cancelling, and callbacks that
// fire and cancel flights during the walk. Then the `Projectile` scene.

#include <gtest/gtest.h>

#include <numbers>

#include "engine/core/log.h"
#include "game/presentation/effects/effect_scenes.h"
#include "game/presentation/effects/effects_fixture.h"
#include "game/presentation/effects/projectile_renderer.h"

namespace kelvari::effects::test {
namespace {

using Flight = ProjectileRenderer::Flight;

// Fires flights through a renderer and checks where they are, what they draw, when they land and
// what goes back to the pools. A flight starts with `fire`, moves with each `step` and ends in one
// of two ways: it lands, which runs its callback and then emits `projectile_finished`, or it is
// dropped with neither. Each test gets its own renderer `r`, and `flight(i)` reads the live
// flights in firing order. Tests that loop over cases therefore let one flight end before firing
// the next, so that index 0 is the new one. The last test drives a `Projectile` node instead.
class ProjectileTest : public EffectsTest {
 protected:
  ProjectileRenderer& r = add<ProjectileRenderer>();
  // A flight that has landed or been dropped leaves the list and later ones move down, so an index
  // is good only until the next step or cancel.
  const Flight& flight(size_t i = 0) { return *r.active().at(i); }
};

TEST_F(ProjectileTest, FlightsFollowTheArcAndTurnWithIt) {
  struct Case {
    double arc;
    double t;
    Vec2 head;
  };
  // Up is negative y. With arc 40, halfway gives the full height, y = -40, and a quarter of the
  // way gives -40 * sin(45°), about -28.28.
  const Case cases[] = {
      {0, 0.5, {50, 0}}, {40, 0.5, {50, -40}}, {40, 0.25, {25, -40 * std::sin(0.25 * std::numbers::pi)}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "arc " << c.arc << " at " << c.t);
    r.fire("neutral", {0, 0}, {100, 0}, 1.0, c.arc, [] {});
    step(c.t);
    EXPECT_NEAR(flight().head.x, c.head.x, 1e-9);
    EXPECT_NEAR(flight().head.y, c.head.y, 1e-9);
    const Transform2D& sprite = flight().sprite_ci->transform();
    // The flight began at the origin and has made one move, so its motion is the head position
    // itself. For a head at (50, -40) the angle is atan2(-40, 50), about -0.675 rad.
    EXPECT_NEAR(sprite.get_rotation(), std::atan2(c.head.y, c.head.x), 1e-9) << "turned along its motion";
    // Takes the 1 s flight past its end, or the next case would read this one at index 0.
    step(1.0);
    ASSERT_TRUE(r.active().empty());
  }
}

TEST_F(ProjectileTest, AOneStepFlightAndAFlightOfNoLengthLandOnTheirFirstUpdate) {
  // A duration equal to the step, one of zero and a negative one must all behave alike: land on
  // the first update, not in the call and not later.
  for (double duration : {1.0 / 60.0, 0.0, -1.0}) {
    SCOPED_TRACE(duration);
    std::vector<std::string> events;
    auto c = r.projectile_finished.connect([&] { events.push_back("finished"); });
    r.fire("neutral", {0, 0}, {100, 50}, duration, 10, [&] { events.push_back("hit"); });
    EXPECT_TRUE(events.empty()) << "nothing lands during the call";
    step(1.0 / 60.0);
    EXPECT_EQ(events, (std::vector<std::string>{"hit", "finished"})) << "once, the callback first";
    EXPECT_TRUE(r.active().empty());
    step(1.0 / 60.0);
    EXPECT_EQ(events.size(), 2u);
    // The slot holds a reference to this pass's `events`, which dies at the end of the loop body.
    // Left connected, it would write to a dead vector when the next pass's flight lands.
    c.disconnect();
  }
}

// The two types limit their ribbons differently: "neutral" by points, at most 15, and "start_buff"
// by length, at most 30 px. Forty steps make 0.67 s of a 2 s flight, so both are still flying at
// the end.
TEST_F(ProjectileTest, RibbonsKeepTheirPointCountOrLength) {
  r.fire("neutral", {0, 0}, {600, 0}, 2.0, 50, [] {});
  r.fire("start_buff", {0, 100}, {600, 100}, 2.0, 20, [] {});
  for (int i = 0; i < 40; ++i) {
    step(1.0 / 60.0);
    EXPECT_LE(flight(0).trail.size(), 15u);
    double length = 0;
    const auto& t = flight(1).trail;
    for (size_t j = 1; j < t.size(); ++j) length += (t[j] - t[j - 1]).length();
    // The length limit is checked from three points on; a ribbon of a single segment is left out.
    if (t.size() > 2) {
      EXPECT_LE(length, 30.0 + 1e-9);
    }
  }
  EXPECT_EQ(flight(0).trail.size(), 15u);
  // One triangle list: two triangles per segment, opaque at the head, clear at the tail.
  const auto tris = commands_of(*flight(0).trail_ci, DrawKind::TRIANGLES);
  ASSERT_EQ(tris.size(), 1u);
  // 15 points make 14 segments, and two triangles of three vertices each give 14 * 6 = 84.
  EXPECT_EQ(tris[0].count, 14u * 6u);
  const auto colours = flight(0).trail_ci->colors(tris[0]);
  // Vertices run from tail to head, so the first colour is the clear end and the last the opaque
  // one.
  EXPECT_NEAR(colours.front().a, 0.0, 1e-9);
  EXPECT_NEAR(colours.back().a, 1.0, 1e-9);
  EXPECT_EQ(colours.back().with_alpha(1), (Color{0.973, 0.439, 0.063, 1.0}));
}

TEST_F(ProjectileTest, TheHarmDiamondAndItsPaleCore) {
  r.fire("start_harm", {0, 0}, {200, 0}, 0.6, 0, [] {});
  step(0.1);
  const EffectItem& head = *flight().head_ci;
  EXPECT_EQ(head.z_index(), 33);
  const auto polys = commands_of(head, DrawKind::POLYGON);
  ASSERT_EQ(polys.size(), 2u);
  // Bounding box of a polygon in the head's own coordinates. The limits start far outside any real
  // point, so the first point replaces all four.
  auto extent = [&](const DrawCommand& c) {
    double lo_x = 1e9, hi_x = -1e9, lo_y = 1e9, hi_y = -1e9;
    for (Vec2 p : head.points(c)) {
      lo_x = std::min(lo_x, p.x), hi_x = std::max(hi_x, p.x);
      lo_y = std::min(lo_y, p.y), hi_y = std::max(hi_y, p.y);
    }
    return Rect2{lo_x, lo_y, hi_x - lo_x, hi_y - lo_y};
  };
  // Drawing order matters: the outer diamond comes first, so the core lies on top of it.
  const Rect2 outer = extent(polys[0]), core = extent(polys[1]);
  EXPECT_NEAR(outer.size.x, 28.8, 1e-9);
  EXPECT_NEAR(outer.size.y, 14.4, 1e-9);
  // The core is not centred on the head: it reaches 8.8 ahead of the origin and 5.6 behind, 14.4
  // in all.
  EXPECT_NEAR(core.end().x, 8.8, 1e-9) << "forward";
  EXPECT_NEAR(-core.position.x, 5.6, 1e-9) << "back";
  EXPECT_EQ(polys[0].color, Color::from_hex("#ff4030"));
  const Color pale = polys[1].color;
  // Compared on the 0 to 255 scale; 0.6 leaves room for a channel rounded to a whole byte.
  EXPECT_NEAR(pale.r * 255, 0xff, 0.6);
  EXPECT_NEAR(pale.g * 255, 0xd9, 0.6);
  EXPECT_NEAR(pale.b * 255, 0xd6, 0.6);
}

TEST_F(ProjectileTest, ParticleLayersEmitAtTheirRates) {
  struct Case {
    const char* key;
    size_t layer;
    double per_second;
  };
  const Case cases[] = {{"fire", 0, 80}, {"fire", 1, 20 / 0.07}, {"fire", 2, 200}, {"poison", 0, 75}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.key << " layer " << c.layer);
    r.fire(c.key, {0, 0}, {1000, 0}, 2.0, 0, [] {});
    // 500 steps of 1 ms make half a second, so the four cases expect about 40, 143, 100 and 37.5
    // births. The margin of 2 covers fractions left over at either end.
    const double dt = 0.001;
    int born = 0;
    for (int i = 0; i < 500; ++i) {
      step(dt);
      // A particle counts as born in this step if its age is no more than the step. On later steps
      // it is older and is not counted again; 1e-12 absorbs rounding.
      for (const auto& p : flight().layers[c.layer].particles) born += p.alive && p.elapsed <= dt + 1e-12;
    }
    EXPECT_NEAR(born, c.per_second * 0.5, 2.0);
    step(3.0);
  }
}

TEST_F(ProjectileTest, PoisonBubblesLeaveStraightBackAndRunThroughTheirStripOnce) {
  r.fire("poison", {0, 0}, {1000, 0}, 4.0, 0, [] {});
  for (int i = 0; i < 10; ++i) step(0.01);
  const auto& layer = flight().layers[0];
  int checked = 0;
  for (const auto& p : layer.particles) {
    if (!p.alive) continue;
    // The flight goes along +x, so straight back is -x with no sideways part.
    EXPECT_NEAR(p.velocity.x, -50, 1e-9);
    EXPECT_NEAR(p.velocity.y, 0, 1e-9);
    const auto regions = commands_of(*p.ci, DrawKind::TEXTURE_REGION);
    ASSERT_EQ(regions.size(), 1u);
    // The strip has four frames of 8 px, spread over one lifetime. At 30% of its life a bubble is
    // at 0.3 * 4 = 1.2, so frame 1, read from x = 8.
    const int frame = int(std::floor(p.elapsed / p.lifetime * 4)) % 4;
    EXPECT_EQ(regions[0].source.position.x, frame * 8.0);
    EXPECT_EQ(regions[0].color.a, 0.686);
    ++checked;
  }
  // Dead particles are skipped, so without this count the loop could pass having checked nothing.
  // At 75 a second, 0.1 s gives about seven bubbles.
  EXPECT_GT(checked, 5);
}

TEST_F(ProjectileTest, FourFireFlightsFitThePoolAndAFifthGrowsItForGood) {
  for (int i = 0; i < 4; ++i) r.fire("fire", {0, 0}, {100, 0}, 0.3, 20, [] {});
  // One fire flight borrows 44 particles up front, so four hold 176.
  EXPECT_EQ(r.pooled_particles(), size_t(ProjectileRenderer::PARTICLE_POOL_SIZE - 4 * 44));
  r.fire("fire", {0, 0}, {100, 0}, 0.3, 20, [] {});
  EXPECT_EQ(r.pooled_particles(), 0u);
  step(0.5);
  EXPECT_TRUE(r.active().empty());
  // The fifth flight finds 24 left and needs 44, so 20 new ones are made. When the flights end,
  // the pool keeps all 220 instead of shrinking back to 200.
  EXPECT_EQ(r.pooled_particles(), size_t(ProjectileRenderer::PARTICLE_POOL_SIZE + 20));
}

TEST_F(ProjectileTest, AnUnknownTypeWarnsOnceAndCallsBackDuringTheCall) {
  LogCapture log;
  int hits = 0;
  r.fire("comet", {0, 0}, {10, 0}, 0.3, 5, [&] { ++hits; });
  // No step has run, so the callback came from inside `fire`. A caller that waits for the hit is
  // not left waiting over a bad key.
  EXPECT_EQ(hits, 1);
  EXPECT_EQ(log.count("ProjectileRenderer: Unknown projectile type 'comet'"), 1u);
  EXPECT_TRUE(r.active().empty());
}

TEST_F(ProjectileTest, ABoundFlightFreezesWithItsNodeAndVanishesWithIt) {
  auto* director = h.root().make_child<Node>();
  auto* doomed = h.root().make_child<Node>();
  int landed = 0, lost = 0, free_landed = 0;
  r.fire(
      "start_harm", {0, 0}, {100, 0}, 0.6, 15, [&] { ++landed; }, director);
  r.fire(
      "start_buff", {0, 0}, {100, 0}, 0.35, 15, [&] { ++lost; }, doomed);
  r.fire("neutral", {0, 0}, {100, 0}, 0.3, 15, [&] { ++free_landed; });
  step(0.1);
  director->set_process_mode(ProcessMode::DISABLED);  // the battle is paused
  const Vec2 frozen = flight(0).head;
  doomed->queue_free();
  // Long enough for the 0.35 s and 0.3 s flights to land, so the counts below show which of them
  // were still allowed to.
  for (int i = 0; i < 10; ++i) step(0.1);  // 1 s
  EXPECT_EQ(flight(0).head, frozen);
  EXPECT_EQ(lost, 0) << "a freed node's flight never calls back";
  EXPECT_EQ(free_landed, 1) << "unbound flights fly on";
  director->set_process_mode(ProcessMode::INHERIT);
  // The bound flight had flown 0.1 s before the pause; 0.4 s more brings it to 0.5 of its 0.6 s,
  // so it must still be in the air.
  step(0.4);
  EXPECT_EQ(landed, 0);
  step(0.15);  // 0.6 s of flight, 1 s late
  EXPECT_EQ(landed, 1);
  EXPECT_TRUE(r.active().empty());
}

TEST_F(ProjectileTest, CancelDropsOnlyTheFlightsBoundToThatNode) {
  auto* director = h.root().make_child<Node>();
  int bound = 0, unbound = 0, finished = 0;
  r.projectile_finished.connect([&] { ++finished; });
  r.fire(
      "start_buff", {0, 0}, {100, 0}, 0.35, 15, [&] { ++bound; }, director);
  r.fire("neutral", {0, 0}, {100, 0}, 0.3, 15, [&] { ++unbound; });
  r.fire(
      "start_harm", {0, 0}, {100, 0}, 0.6, 15, [&] { ++bound; }, director);
  step(0.1);
  r.cancel_bound_to(director);
  ASSERT_EQ(r.active().size(), 1u);
  EXPECT_EQ(flight().key, "neutral");
  step(0.3);
  EXPECT_EQ(unbound, 1);
  EXPECT_EQ(bound, 0);
  EXPECT_EQ(finished, 1);
  // Cancelled flights must hand back their sprites and ribbons just as landed ones do.
  EXPECT_EQ(r.pooled_sprites(), size_t(ProjectileRenderer::SPRITE_POOL_SIZE));
  EXPECT_EQ(r.pooled_trails(), size_t(ProjectileRenderer::TRAIL_POOL_SIZE));
}

TEST_F(ProjectileTest, ACallbackThatCancelsBoundFlightsAndFiresNewOnesLosesNoneAndFreesNoneTwice) {
  auto* director = h.root().make_child<Node>();
  int bound = 0, fresh = 0;
  // The landing flight is itself bound: the cancel reaches it during its own callback.
  r.fire(
      "start_harm", {0, 0}, {100, 0}, 2.0, 15, [&] { ++bound; }, director);
  r.fire(
      "start_buff", {0, 0}, {50, 0}, 0.1, 15,
      [&] {
        // This flight stands between two other bound ones, so the cancel removes entries before
        // and after it while the renderer is still walking its list.
        r.cancel_bound_to(director);
        r.fire("neutral", {0, 0}, {100, 0}, 0.2, 10, [&] { ++fresh; });
        r.fire("fire", {0, 0}, {100, 0}, 0.2, 10, [&] { ++fresh; });
      },
      director);
  r.fire(
      "start_buff", {0, 0}, {100, 0}, 2.0, 15, [&] { ++bound; }, director);
  step(0.1);
  ASSERT_EQ(r.active().size(), 2u) << "only the two new flights";
  // An exact zero: flights added during the walk are not advanced by the step that created them.
  EXPECT_EQ(flight(0).elapsed, 0.0) << "first moved in the next frame";
  EXPECT_EQ(flight(1).elapsed, 0.0);
  step(0.1);
  step(0.1);
  EXPECT_EQ(fresh, 2);
  EXPECT_EQ(bound, 0);
  EXPECT_TRUE(r.active().empty());
  // Equality checks both ways: a lower count would mean something was not returned, a higher one
  // that something was returned twice.
  EXPECT_EQ(r.pooled_sprites(), size_t(ProjectileRenderer::SPRITE_POOL_SIZE));
  EXPECT_EQ(r.pooled_particles(), size_t(ProjectileRenderer::PARTICLE_POOL_SIZE));
  EXPECT_EQ(r.pooled_trails(), size_t(ProjectileRenderer::TRAIL_POOL_SIZE));
}

// ---- The Projectile scene ----

TEST_F(ProjectileTest, TheSceneFliesLandsExactlyAndCallsBackOnce) {
  register_effect_scene_classes();
  auto* p = h.root().make_child<Projectile>();
  // Zero distance: it stays put and keeps its rotation, and still calls back on time.
  p->set_rotation(0.7);
  int hits = 0;
  p->fire({30, 40}, {30, 40}, 0.3, 0, [&] { ++hits; });
  step(0.2);
  EXPECT_EQ(p->global_position(), (Vec2{30, 40}));
  // A move of no length has no direction, so the rotation set beforehand must survive rather than
  // turn to 0.
  EXPECT_EQ(p->rotation(), 0.7);
  EXPECT_EQ(hits, 0);
  step(0.1);
  EXPECT_EQ(hits, 1);
  step(0.5);
  EXPECT_EQ(hits, 1);

  // A step past the end lands exactly on the target before the callback runs.
  Vec2 at_hit;
  // Reads the position inside the callback, so it proves the order: placed first, called second.
  // Carried on unclamped, 1.1 s of a 0.3 s flight would put x at 330 instead of 90.
  p->fire({0, 0}, {90, 30}, 0.3, 20, [&] { at_hit = p->global_position(); });
  step(0.1);
  EXPECT_TRUE(p->is_flying());
  step(1.0);
  EXPECT_EQ(at_hit, (Vec2{90, 30}));
  EXPECT_FALSE(p->is_flying());

  // Fired again mid-flight: it starts over and only the new callback runs.
  int first = 0, second = 0;
  p->fire({0, 0}, {100, 0}, 0.3, 10, [&] { ++first; });
  step(0.2);
  p->fire({0, 0}, {-100, 0}, 0.3, 10, [&] { ++second; });
  // The first flight would have landed by now, at 0.4 s of 0.3 s, had it been kept. The second is
  // two thirds through, near x = -67.
  step(0.2);
  EXPECT_LT(p->global_position().x, 0);
  step(0.2);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 1);

  // No length: lands at its first update instead of dividing by zero.
  int zero = 0;
  p->fire({5, 5}, {50, 5}, 0.0, 10, [&] { ++zero; });
  step(1.0 / 60.0);
  EXPECT_EQ(zero, 1);
  EXPECT_EQ(p->global_position(), (Vec2{50, 5}));
}

}  // namespace
}  // namespace kelvari::effects::test
