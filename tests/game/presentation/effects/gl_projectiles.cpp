// Pictures of the five projectile types mid-arc and of an override scene in
// flight, drawn through the effects service, with probes: the neutral ribbon
// opaque orange at the head and clear at the tail, the harm diamond red with a
// pale core, and fire embers only behind the head. The pictures go on
// projectiles_sheet.png.

#include <gtest/gtest.h>

#include "engine/render/window.h"
#include "game/presentation/effects/effect_scenes.h"
#include "game/presentation/effects/effects_fixture.h"
#include "game/presentation/effects/effects_manager.h"
#include "game/presentation/picture_window.h"

namespace kelvari::effects::test {
namespace {

// Both the fill behind every shot and the reference the probes compare against, so the two cannot
// drift apart.
constexpr Rgba8 BACKGROUND{24, 30, 44, 255};

class ProjectilePictures : public EffectsTest {
 protected:
  static void SetUpTestSuite() { window = presentationtest::open_picture_window(); }
  // The sheet collects shots from every test in the suite and is written once here, while the
  // window whose renderer saves it still exists; the window is released last.
  static void TearDownTestSuite() {
    if (window) {
      EXPECT_TRUE(testkit::save_contact_sheet(window->renderer(), "projectiles", sheet));
    }
    sheet.clear();
    window.reset();
  }
  void SetUp() override {
    // A fatal failure in SetUp makes gtest skip the test body, so no test dereferences a null
    // window.
    ASSERT_TRUE(window) << "needs a display (run under xvfb-run)";
    m = &install_effects_manager(h.tree());
    step(1.0 / 60.0);
  }
  Image shot(const std::string& name) {
    return presentationtest::capture_shot(*window, h.root(), BACKGROUND, name, sheet);
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) step(1.0 / 60.0);
  }
  // Compares channel by channel and ignores alpha. The channels promote to int before subtracting,
  // so a darker first colour gives a negative difference rather than wrapping round.
  static bool near(Rgba8 a, Rgba8 b, int tolerance) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
  }

  // Borrowed from the harness tree and set again for each test, since every test has its own
  // harness.
  EffectsManager* m = nullptr;
  static inline std::unique_ptr<Window> window;
  static inline presentationtest::PictureSheet sheet;
};

TEST_F(ProjectilePictures, TheFiveTypesMidArc) {
  const char* keys[] = {"neutral", "fire", "poison", "start_buff", "start_harm"};
  for (int i = 0; i < 5; ++i) {
    // Rows lie 62 px apart (flights at y 70, 132, 194, 256 and 318), so one flight's 12 px probe
    // cannot pick up its neighbour.
    const double y = 50 + 62 * i;
    m->fire_named_projectile(
        keys[i], {60, y + 20}, {580, y + 20}, 1.0, [] {}, 24);
  }
  frames(30);  // half way: at the top of their arcs
  const Image image = shot("five_types_mid_arc");
  for (int i = 0; i < 5; ++i) {
    // Pairs flight i with keys[i], which relies on active() keeping launch order and on no flight
    // having ended by this frame.
    const Vec2 head = m->projectile_renderer().active()[size_t(i)]->head;
    EXPECT_TRUE(testkit::differs_from_background(image, {head - Vec2{6, 6}, {12, 12}}, BACKGROUND)) << keys[i];
    // The crop runs from 100 px behind the head to 20 px ahead, so most of the close-up shows the
    // trail.
    sheet.emplace_back(std::string("close_") + keys[i], close_up(image, {head - Vec2{100, 25}, {120, 50}}, 4));
  }
}

TEST_F(ProjectilePictures, TheNeutralRibbonIsOpaqueOrangeAtTheHeadAndClearAtTheTail) {
  m->fire_named_projectile(
      "neutral", {40, 180}, {600, 180}, 1.0, [] {}, 0);
  frames(24);
  const Image image = shot("neutral_ribbon");
  // A reference to the live flight: its head and trail match the picture only because no frame is
  // stepped after the shot.
  const auto& f = *m->projectile_renderer().active().front();
  // Frame 24 is 0.4 s into a one second flight, by which time the trail must hold 15 points; the
  // probes below read its two ends, so this has to pass first.
  ASSERT_EQ(f.trail.size(), 15u);
  // Just behind the sprite, on the ribbon's newest point, then at its oldest end.
  const Vec2 near_head = f.trail.back() - Vec2{3, 0};
  const Vec2 tail = f.trail.front();
  const Rgba8 head_colour = testkit::dominant_colour(image, {near_head - Vec2{1, 1}, {2, 2}});
  EXPECT_TRUE(near(head_colour, {248, 112, 16, 255}, 30))
      << int(head_colour.r) << "," << int(head_colour.g) << "," << int(head_colour.b) << " at " << near_head.x << ","
      << near_head.y << ", head " << f.head.x << "," << f.head.y;
  EXPECT_FALSE(testkit::differs_from_background(image, {tail - Vec2{1, 1}, {2, 2}}, BACKGROUND, 12))
      << "the tail has faded out";
}

TEST_F(ProjectilePictures, TheHarmDiamondIsRedWithAPaleCore) {
  m->fire_named_projectile(
      "start_harm", {40, 180}, {600, 180}, 1.0, [] {}, 0);
  frames(30);
  const Image image = shot("harm_diamond");
  const Vec2 head = m->projectile_renderer().active().front()->head;
  // The core sits a little ahead of the centre; the outer tips are plain red.
  const Rgba8 core = testkit::dominant_colour(image, {head + Vec2{1, -1}, {3, 2}});
  EXPECT_TRUE(near(core, {0xff, 0xd9, 0xd6, 255}, 24)) << int(core.r) << "," << int(core.g) << "," << int(core.b);
  const Rgba8 tip = testkit::dominant_colour(image, {head + Vec2{11, -1}, {2, 2}});
  EXPECT_TRUE(near(tip, {0xff, 0x40, 0x30, 255}, 24)) << int(tip.r) << "," << int(tip.g) << "," << int(tip.b);
}

TEST_F(ProjectilePictures, FireEmbersTrailOnlyBehindTheHead) {
  m->fire_named_projectile(
      "fire", {40, 180}, {600, 180}, 1.0, [] {}, 0);
  frames(30);
  const Image image = shot("fire_embers");
  const Vec2 head = m->projectile_renderer().active().front()->head;
  // This box covers 30 to 4 px behind the head and the next one 12 to 42 px ahead. The gap between
  // them leaves out the sprite itself, which would otherwise count as something drawn ahead.
  EXPECT_TRUE(testkit::differs_from_background(image, {head - Vec2{30, 6}, {26, 12}}, BACKGROUND));
  EXPECT_FALSE(testkit::differs_from_background(image, {head + Vec2{12, -8}, {30, 16}}, BACKGROUND))
      << "nothing ahead of the head";
}

TEST_F(ProjectilePictures, AnOverrideSceneInFlight) {
  const Scene projectile = EffectsManager::scene("scenes/effects/blixie_buff_projectile.json");
  ASSERT_TRUE(projectile);
  bool landed = false;
  m->fire_projectile(projectile, {80, 220}, {560, 220}, 1.0, [&] { landed = true; });
  frames(30);
  const Image image = shot("override_scene_in_flight");
  Projectile* flying = nullptr;
  // The pool can hold other nodes and projectiles that are not flying, so both the type and the
  // flying state are checked.
  for (Node* c : m->pool().children())
    if (auto* p = dynamic_cast<Projectile*>(c); p && p->is_flying()) flying = p;
  ASSERT_TRUE(flying);
  EXPECT_TRUE(testkit::differs_from_background(image, {flying->global_position() - Vec2{6, 6}, {12, 12}}, BACKGROUND));
  // Canvas y grows downwards: a y below 120 means the projectile has risen more than 100 px above
  // its end points at 220.
  EXPECT_LT(flying->global_position().y, 220 - 100) << "high on its arc";
  // 70 frames in all, about 1.17 s, carry the one second flight past its end while the captured
  // flag is still in scope.
  frames(40);
  EXPECT_TRUE(landed);
}

}  // namespace
}  // namespace kelvari::effects::test
