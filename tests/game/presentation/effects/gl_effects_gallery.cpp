// Pictures of the effects gallery on a hidden window at three moments of its
// loop, close-ups of each cell, and pixel probes: a number's fill colour at its
// anchor inside its dark outline, the shadow darker to the lower right, the
// hit frame by time, and the floater column drawn newest on top. The
// pictures go on effects_sheet.png.

#include <gtest/gtest.h>

#include "engine/core/random.h"
#include "engine/render/scene_renderer.h"
#include "engine/render/window.h"
#include "game/presentation/effects/effects_fixture.h"
#include "game/presentation/effects/effects_gallery.h"
#include "game/presentation/picture_window.h"

namespace kelvari::effects::test {
namespace {

constexpr Rgba8 BACKGROUND{28, 34, 48, 255};

std::shared_ptr<Texture> solid(int w, int h, Rgba8 colour) {
  return Texture::from_image(Image(w, h, colour), "solid_" + std::to_string(colour.r) + "_" + std::to_string(colour.g));
}

class EffectsPictures : public EffectsTest {
 protected:
  static void SetUpTestSuite() { window = presentationtest::open_picture_window(); }
  static void TearDownTestSuite() {
    if (window) {
      EXPECT_TRUE(testkit::save_contact_sheet(window->renderer(), "effects", sheet));
    }
    sheet.clear();
    window.reset();
  }
  void SetUp() override {
    ASSERT_TRUE(window) << "needs a display (run under xvfb-run)";
    // Heal bubbles and strike sparks draw their lifetimes from the process's
    // unseeded generator; about one run in fifty they would all be gone by the
    // late moment. A fixed seed makes every picture the same from run to run.
    unseeded_rng().seed(2027);
  }
  Image shot(const std::string& name, Rgba8 background = BACKGROUND) {
    return presentationtest::capture_shot(*window, h.root(), background, name, sheet);
  }
  // Steps to `t` s into the gallery's loop.
  void run_to(EffectsGallery& g, double t) {
    while (g.loop_time() + 1e-9 < t) step(std::min(1.0 / 60.0, t - g.loop_time()));
  }

  static inline std::unique_ptr<Window> window;
  static inline presentationtest::PictureSheet sheet;
};

TEST_F(EffectsPictures, TheGalleryAtThreeMomentsOfItsLoop) {
  auto* g = h.root().make_child<EffectsGallery>();
  step(1.0 / 60.0);
  struct Moment {
    const char* name;
    double t;
  };
  for (const Moment& m : {Moment{"early", 0.06}, Moment{"mid", 0.16}, Moment{"late", 0.55}}) {
    SCOPED_TRACE(m.name);
    run_to(*g, m.t);
    const Image image = shot(std::string("gallery_") + m.name);
    for (int cell = 0; cell < EffectsGallery::CELL_COUNT; ++cell) {
      const Vec2 c = EffectsGallery::cell_centre(cell);
      const Rect2 area{c - EffectsGallery::CELL * 0.5, EffectsGallery::CELL};
      // A swing is over after 0.15 s; shields, status numbers and strikes by the late moment.
      const bool over = (m.t > 0.15 && cell == EffectsGallery::SWING) ||
                        (m.t > 0.5 && (cell == EffectsGallery::SHIELD || cell == EffectsGallery::STATUS ||
                                       cell == EffectsGallery::HIT));
      if (!over) {
        EXPECT_TRUE(testkit::differs_from_background(image, area, BACKGROUND)) << "cell " << cell;
      }
    }
    if (std::string(m.name) == "mid") {
      const char* names[] = {"damage", "status", "buff", "heal", "hit", "shield", "swing", "trinkets"};
      for (int cell = 0; cell < EffectsGallery::CELL_COUNT; ++cell) {
        const Vec2 c = EffectsGallery::cell_centre(cell);
        sheet.emplace_back(std::string("close_") + names[cell], close_up(image, {c - Vec2{80, 60}, {160, 120}}, 3));
      }
    }
  }
}

TEST_F(EffectsPictures, ANumberIsItsColourAtTheAnchorInsideADarkOutline) {
  auto& r = add<DamagePopupRenderer>();
  const Vec2 anchor{320, 200};
  r.play(anchor, "88", Color{1.0, 0.25, 0.2, 1}, 2.0);
  step(0.35);  // settled at twice its size
  const Image image = shot("probe_number");
  auto is_fill = [](Rgba8 p) { return p.r > 200 && p.g < 110 && p.b < 110; };
  // The fill: red pixels just above the anchor, where the digits stand on the baseline.
  int lo_x = 1 << 20, lo_y = 1 << 20, hi_x = -1, hi_y = -1, fills = 0;
  for (int y = int(anchor.y) - 40; y <= int(anchor.y) + 4; ++y)
    for (int x = int(anchor.x) - 40; x <= int(anchor.x) + 40; ++x) {
      if (!is_fill(image.pixel(x, y))) continue;
      lo_x = std::min(lo_x, x), lo_y = std::min(lo_y, y), hi_x = std::max(hi_x, x + 1), hi_y = std::max(hi_y, y + 1);
      ++fills;
    }
  const Rect2 fill{double(lo_x), double(lo_y), double(hi_x - lo_x), double(hi_y - lo_y)};
  ASSERT_GT(fills, 40);
  const double baseline = anchor.y + DamagePopupRenderer::look_at(DamagePopupRenderer::PopupType::DAMAGE, 0.35).y;
  EXPECT_NEAR(fill.end().y, baseline, 2) << "the digits stand on the risen anchor";
  EXPECT_NEAR(fill.position.x + fill.size.x / 2, anchor.x, 3) << "centred across it";
  // Around the fill, a ring of near black: the outline.
  int ring = 0, dark = 0;
  for (int y = int(fill.position.y) - 3; y < int(fill.end().y) + 3; ++y)
    for (int x = int(fill.position.x) - 3; x < int(fill.end().x) + 3; ++x) {
      const bool inside = x >= fill.position.x && x < fill.end().x && y >= fill.position.y && y < fill.end().y;
      if (inside) continue;
      const Rgba8 p = image.pixel(x, y);
      ++ring;
      dark += int(p.r) + p.g + p.b < 90;
    }
  EXPECT_GT(dark, ring * 8 / 10) << dark << " of " << ring;
}

TEST_F(EffectsPictures, TheShadowLiesTwoPixelsRightAndDown) {
  auto& r = add<DamagePopupRenderer>();
  const Rgba8 light{220, 220, 220, 255};
  r.play({320, 180}, "0", Color{1, 1, 1, 1}, 3.0);
  step(0.75);  // half faded: the half-dark shadow shows through the outline
  const Image image = shot("probe_shadow", light);
  // The outline darkens evenly around the glyph; the shadow, offset 2 px (6 at
  // three times the size) right and down, pulls the darkness that way.
  double dark_x = 0, dark_y = 0, dark_w = 0, fill_x = 0, fill_y = 0, fill_n = 0;
  for (int y = 120; y < 240; ++y)
    for (int x = 260; x < 380; ++x) {
      const Rgba8 p = image.pixel(x, y);
      const double b = (p.r + p.g + p.b) / 3.0;
      // Half faded: the fill over the outline is mid grey, the outline darker,
      // and darker still where the shadow lies under it.
      if (b > 150 && b < 200) {
        fill_x += x, fill_y += y, ++fill_n;
      } else if (b < 140) {
        const double w = 220 - b;
        dark_x += x * w, dark_y += y * w, dark_w += w;
      }
    }
  ASSERT_GT(fill_n, 20);
  ASSERT_GT(dark_w, 0);
  const Vec2 pull{dark_x / dark_w - fill_x / fill_n, dark_y / dark_w - fill_y / fill_n};
  EXPECT_GT(pull.x, 0.5) << pull.x << "," << pull.y;
  EXPECT_GT(pull.y, 0.5) << pull.x << "," << pull.y;
}

TEST_F(EffectsPictures, TheHitFrameFollowsTheTime) {
  auto& r = add<HitFXRenderer>();
  Image strip(96, 32);
  const Rgba8 colours[3] = {{230, 40, 40, 255}, {40, 220, 60, 255}, {50, 80, 240, 255}};
  for (int f = 0; f < 3; ++f)
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 32; ++x) strip.set_pixel(f * 32 + x, y, colours[f]);
  r.register_fx("probe", Texture::from_image(strip, "probe_strip"), 3, {1, 1}, false);
  struct Moment {
    double t;
    int frame;
  };
  double now = 0;
  r.play({320, 180}, "probe");
  for (const Moment& m : {Moment{0.05, 0}, Moment{0.12, 1}, Moment{0.17, 2}}) {
    step(m.t - now);
    now = m.t;
    const Image image = shot("probe_hit_frame_" + std::to_string(m.frame));
    const Rgba8 centre = testkit::dominant_colour(image, {{316, 176}, {8, 8}});
    EXPECT_EQ(centre, colours[m.frame]) << "at " << m.t;
  }
}

TEST_F(EffectsPictures, TheFloaterColumnDrawsTheNewestOnTop) {
  auto& r = add<TrinketGrantRenderer>();
  const Rgba8 red{220, 50, 50, 255}, green{60, 200, 70, 255}, blue{60, 90, 230, 255};
  r.play({320, 220}, solid(24, 24, red));
  r.play({320, 220}, solid(24, 24, green));
  r.play({320, 220}, solid(24, 24, blue));
  for (int i = 0; i < 30; ++i) step(1.0 / 60.0);  // all three out, the newest just popped
  ASSERT_EQ(r.active().size(), 3u);
  const Image image = shot("probe_floater_column");
  // Where all three overlap (the newest starts lowest), the newest shows.
  const double newest_y = r.active()[2].ci->transform().origin.y;
  const double oldest_y = r.active()[0].ci->transform().origin.y;
  ASSERT_GT(newest_y, oldest_y);
  const double overlap_y = (newest_y + oldest_y) / 2;
  EXPECT_EQ(testkit::dominant_colour(image, {{316, overlap_y - 2}, {8, 4}}), blue);
  // Above the newest, still inside the older ones: an older one shows.
  const Rgba8 above = testkit::dominant_colour(image, {{316, newest_y - 21}, {8, 2}});
  EXPECT_TRUE(above == red || above == green) << int(above.r) << "," << int(above.g) << "," << int(above.b);
}

}  // namespace
}  // namespace kelvari::effects::test
