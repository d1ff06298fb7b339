// The faster ways of drawing a frame must not change a pixel: straight into the window
// at 1:1 against the canvas target and its blit, and opaque batches drawn without
// blending (and the clear they cover skipped) against everything blended.

#include <SDL.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/render/canvas.h"
#include "engine/text/font_library.h"
#include "gl_fixture.h"

namespace kelvari {
namespace {

using testing::GlTest;
using testing::pixel_near;
using testing::solid_texture;

// The alpha of 1 matters, because a see-through clear keeps the window off the direct path. As
// bytes the colour is (51, 26, 77).
constexpr Color CLEAR{0.2, 0.1, 0.3, 1};

// A background picture with detail, so a missed or shifted pixel shows.
std::shared_ptr<Texture> opaque_picture(int w, int h) {
  // Alpha is 255 everywhere, so the picture counts as opaque. The red wraps on wide pictures: at x
  // = 63 it is 441 - 256 = 185, which still differs from its neighbours.
  Image img(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      img.set_pixel(x, y,
                    Rgba8{static_cast<uint8_t>(x * 7), static_cast<uint8_t>(y * 5), static_cast<uint8_t>(x ^ y), 255});
  return Texture::from_image(std::move(img));
}

// Cut corners and a see-through middle, as card art has.
std::shared_ptr<Texture> card_picture() {
  // Alpha is 0 where x + y is a multiple of 3 and 160 elsewhere, so no pixel is opaque and the
  // picture has to be blended.
  Image img(16, 16);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x)
      img.set_pixel(x, y,
                    Rgba8{200, static_cast<uint8_t>(x * 16), 40, static_cast<uint8_t>((x + y) % 3 == 0 ? 0 : 160)});
  return Texture::from_image(std::move(img));
}

// Everything a screen mixes: an opaque background, opaque and see-through colours and
// pictures, a clipped panel, text, additive light and a sprite at a fractional place.
void shop_like(Canvas& c) {
  // Built on the first call and kept, so repeated paints use the same textures.
  static const auto background = opaque_picture(64, 36);
  static const auto card = card_picture();
  static const auto stone = solid_texture(8, 8, Rgba8{90, 90, 120, 255});
  // Covers the whole canvas with opaque pixels as the first draw, which is what allows the clear
  // to be skipped for this screen.
  c.draw_texture_rect(background, {0, 0, 640, 360});
  c.draw_rect({20, 20, 200, 100}, Color{0.1, 0.5, 0.2, 1});
  c.draw_rect({60, 40, 200, 100}, Color{0.9, 0.2, 0.2, 0.5});
  c.draw_texture_rect(stone, {300, 30, 80, 80});
  c.draw_texture_rect(card, {320, 50, 64, 64}, Color{1, 1, 1, 1}, true);
  // The edges fall between pixels, so a path that rounds positions differently would show here.
  c.draw_texture_rect(card, {400.25, 60.75, 33, 47});
  // The clip spans 100 to 150 across and 150 to 190 down, while both draws below reach past it on
  // all four sides. A path that lost the clip would spill over.
  c.push_clip({100, 150, 50, 40});
  c.draw_texture_rect(stone, {90, 140, 80, 80}, Color{1, 0.8, 0.6, 1});
  c.draw_rect({90, 140, 80, 80}, Color{0, 0, 1, 0.3});
  c.pop_clip();
  auto glow = std::make_shared<Material>();
  glow->blend_mode = BlendMode::ADD;
  c.set_material(glow);
  c.draw_rect({200, 200, 100, 60}, Color{0.3, 0.3, 0.1, 0.8});
  // The additive material stays set until it is replaced, and the text must be drawn without it.
  c.set_material(nullptr);
  c.draw_string(*FontLibrary::instance().default_font(), {30, 320}, "Reroll 2  Freeze  Sell", 12, Color{1, 1, 1, 1});
}

// Pixels that differ, at most a few reported.
::testing::AssertionResult same_pixels(const Image& a, const Image& b) {
  // The loops below read b at the coordinates of a, so unequal sizes have to be turned away first.
  if (a.width() != b.width() || a.height() != b.height())
    return ::testing::AssertionFailure() << "sizes differ: " << a.width() << "x" << a.height() << " and " << b.width()
                                         << "x" << b.height();
  int differing = 0;
  std::string first;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      const Rgba8 p = a.pixel(x, y), q = b.pixel(x, y);
      if (p.r == q.r && p.g == q.g && p.b == q.b && p.a == q.a) continue;
      // The count is tested before it goes up, so only the first difference is noted, in row order
      // from the top.
      if (differing++ == 0) first = "(" + std::to_string(x) + ", " + std::to_string(y) + ")";
    }
  if (differing == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << differing << " pixels differ, the first at " << first;
}

class FramePaths : public GlTest {
 protected:
  // The window is shared with the other tests, so the switches, scale mode and size changed here
  // are put back after each one, even a failed or skipped one.
  void TearDown() override {
    window().set_direct_draw(true);
    window().renderer().set_opaque_fast_path(true);
    window().set_scale_mode(ScaleMode::KEEP);
    SDL_SetWindowSize(window().sdl_window(), 640, 360);
    SDL_PumpEvents();
  }
  // Records the calls into a list that can be drawn many times, so both paths of a comparison get
  // the very same input.
  static DrawList list_of(const std::function<void(Canvas&)>& paint) {
    DrawList list;
    Canvas c(list);
    paint(c);
    return list;
  }
  // Reads the window itself rather than the canvas, so bars and overlay are included. The size
  // comes from the drawable, which is measured in pixels.
  Image whole_window() {
    const Vec2 d = window().drawable_size();
    return window().renderer().capture(nullptr, {0, 0, static_cast<int>(d.x), static_cast<int>(d.y)});
  }
};

TEST_F(FramePaths, AtOneToOneTheWindowShowsWhatTheBlitShowed) {
  const DrawList list = list_of(shop_like);
  DrawList overlay = list_of([](Canvas& c) { c.draw_rect({5, 5, 10, 10}, Color{1, 1, 0, 1}); });

  // The blitted images are taken first as the reference. They are copies in memory, so the later
  // frames cannot disturb them.
  window().set_direct_draw(false);
  const Image blitted = render(list, CLEAR);
  ASSERT_FALSE(window().drew_direct());
  // Drawn again with the overlay, which must reach the window but not the captured canvas.
  window().draw(list, CLEAR, &overlay);
  const Image blitted_window = whole_window();

  window().set_direct_draw(true);
  const Image direct = render(list, CLEAR);
  EXPECT_TRUE(window().drew_direct());
  keep(direct, "frame_paths_direct");
  EXPECT_TRUE(same_pixels(blitted, direct));

  // With an overlay the window carries it, and a capture still shows the game alone.
  window().draw(list, CLEAR, &overlay);
  EXPECT_TRUE(window().drew_direct());
  EXPECT_TRUE(same_pixels(blitted_window, whole_window()));
  EXPECT_TRUE(pixel_near(whole_window(), 8, 8, Rgba8{255, 255, 0, 255}));
  // Even when game and overlay were both drawn straight into the window, capture has to return the
  // canvas without the yellow square.
  EXPECT_TRUE(same_pixels(blitted, window().capture()));
}

TEST_F(FramePaths, ASeeThroughClearOrAStretchedCanvasStaysOnTheBlit) {
  const DrawList list = list_of(shop_like);
  render(list, Color{0, 0, 0, 0.5});
  EXPECT_FALSE(window().drew_direct()) << "bars must show through a see-through canvas as before";

  // Twice the canvas size, so the picture must be stretched and can no longer be drawn 1:1 into
  // the window.
  SDL_SetWindowSize(window().sdl_window(), 1280, 720);
  SDL_PumpEvents();
  if (window().drawable_size() != Vec2{1280, 720}) GTEST_SKIP() << "the display did not resize the window";
  render(list, CLEAR);
  EXPECT_FALSE(window().drew_direct());

  // The stretched blit of an opaque canvas draws unblended, and a see-through one still
  // lets the bars through: both as the all-blended reference draws them.
  for (const Color& clear : {CLEAR, Color{0, 0, 0, 0.5}}) {
    SCOPED_TRACE(clear.a);
    // With the fast path off everything is blended, which serves as the reference for each clear
    // colour.
    window().renderer().set_opaque_fast_path(false);
    render(list, clear);
    const Image blended = whole_window();
    window().renderer().set_opaque_fast_path(true);
    render(list, clear);
    EXPECT_TRUE(same_pixels(blended, whole_window()));
  }
}

TEST_F(FramePaths, OneToOneInsideBarsDrawsDirectAndKeepsTheBars) {
  SDL_SetWindowSize(window().sdl_window(), 700, 400);
  SDL_PumpEvents();
  if (window().drawable_size() != Vec2{700, 400}) GTEST_SKIP() << "the display did not resize the window";
  window().draw(DrawList{});  // the back buffer takes the new size at the next swap
  window().present();
  // Whole-number scaling gives a scale of 1 in a 700x400 window, with bars of 30 pixels at the
  // sides and 20 above and below. KEEP would stretch the canvas by 700 / 640 = 1.09 and rule out
  // direct drawing.
  window().set_scale_mode(ScaleMode::INTEGER);
  const DrawList list = list_of(shop_like);

  window().set_direct_draw(false);
  const Image blitted = render(list, CLEAR);
  const Image blitted_window = whole_window();
  window().set_direct_draw(true);
  const Image direct = render(list, CLEAR);
  ASSERT_TRUE(window().drew_direct());
  EXPECT_TRUE(same_pixels(blitted, direct));
  EXPECT_TRUE(same_pixels(blitted_window, whole_window())) << "the bars as well";
  EXPECT_TRUE(pixel_near(whole_window(), 2, 2, Rgba8{0, 0, 0, 255}));
}

// One frame and what the renderer should report about it. The count of opaque draws is a lower
// bound, so a change in how draws are split does not break a case as long as enough of them go
// unblended.
struct OpaqueCase {
  const char* name;
  std::function<void(Canvas&)> paint;
  bool clear_skipped;
  int opaque_draws_at_least;
};

// Inherits the TearDown of FramePaths, so each case starts again from the default switches.
class OpaqueBatches : public FramePaths, public ::testing::WithParamInterface<OpaqueCase> {};

TEST_P(OpaqueBatches, DrawTheSamePixelsAsBlending) {
  const OpaqueCase& c = GetParam();
  const DrawList list = list_of(c.paint);
  // The optimisation has to hold on both targets, so each case runs once per path with its own
  // blended reference.
  for (const bool direct : {true, false}) {
    SCOPED_TRACE(direct ? "straight into the window" : "through the canvas target");
    window().set_direct_draw(direct);
    window().renderer().set_opaque_fast_path(false);
    const Image blended = render(list, CLEAR);
    // The statistics describe the latest frame, so they are read before the next render replaces
    // them.
    EXPECT_EQ(window().frame_stats().opaque_draws, 0);
    EXPECT_FALSE(window().frame_stats().clear_skipped);
    window().renderer().set_opaque_fast_path(true);
    const Image fast = render(list, CLEAR);
    EXPECT_TRUE(same_pixels(blended, fast));
    EXPECT_EQ(window().frame_stats().clear_skipped, c.clear_skipped);
    EXPECT_GE(window().frame_stats().opaque_draws, c.opaque_draws_at_least);
  }
}

// Opaque and as large as the canvas, so whether the clear can go depends on the material and on
// what was drawn before it.
const auto full_background = [](Canvas& c) { c.draw_texture_rect(opaque_picture(64, 36), {0, 0, 640, 360}); };

INSTANTIATE_TEST_SUITE_P(
    Frames, OpaqueBatches,
    ::testing::Values(OpaqueCase{"ShopLikeScreen", shop_like, true, 2},
                      // One pixel short of the right edge: the clear must show in that column.
                      OpaqueCase{"BackgroundOnePixelShort",
                                 [](Canvas& c) {
                                   c.draw_texture_rect(opaque_picture(64, 36), {0, 0, 639, 360});
                                 },
                                 false, 1},
                      OpaqueCase{"ClippedBackground",
                                 [](Canvas& c) {
                                   // The rectangle would cover the canvas, but the clip cuts it to
                                   // the left half. The right half still needs the clear, so the
                                   // clip has to count when coverage is judged.
                                   c.push_clip({0, 0, 320, 360});
                                   c.draw_rect({0, 0, 640, 360}, Color{0, 1, 0, 1});
                                   c.pop_clip();
                                 },
                                 false, 1},
                      OpaqueCase{"SeeThroughTint",
                                 [](Canvas& c) {
                                   // The picture is opaque, but the tint's alpha of 0.6 makes the
                                   // draw see-through, so texture and colour must both be looked
                                   // at.
                                   c.draw_texture_rect(opaque_picture(64, 36), {0, 0, 640, 360}, Color{1, 1, 1, 0.6});
                                 },
                                 false, 0},
                      OpaqueCase{"SeeThroughPicture",
                                 [](Canvas& c) {
                                   c.draw_texture_rect(card_picture(), {0, 0, 640, 360});
                                 },
                                 false, 0},
                      OpaqueCase{"ShaderMaterial",
                                 [](Canvas& c) {
                                   auto grey = std::make_shared<Material>();
                                   // The picture is opaque and fills the canvas, yet the clear
                                   // must stay: a shader computes its own output, which the
                                   // texture and colour alone do not tell.
                                   grey->shader = "greyscale";
                                   grey->set_param("is_grayscale", 1.0);
                                   c.set_material(grey);
                                   full_background(c);
                                 },
                                 false, 0},
                      // One batch of white: opaque, see-through over it, opaque again, drawn in that order.
                      OpaqueCase{"OpaqueAndSeeThroughInOneBatch",
                                 [](Canvas& c) {
                                   // The first rectangle covers the canvas, so the clear can go.
                                   // The two opaque ones cannot be drawn together ahead of the
                                   // rest, since the see-through one between them would then blend
                                   // over the later one.
                                   c.draw_rect({0, 0, 640, 360}, Color{0.1, 0.2, 0.3, 1});
                                   c.draw_rect({50, 50, 200, 200}, Color{1, 1, 1, 0.4});
                                   c.draw_rect({100, 100, 200, 200}, Color{0.8, 0.1, 0.1, 1});
                                   c.draw_rect({150, 150, 200, 200}, Color{0, 1, 0, 0.7});
                                 },
                                 true, 2},
                      // Drawn second, the full-screen picture covers the rectangle but not the clear before it.
                      OpaqueCase{"CoverDrawnSecond",
                                 [](Canvas& c) {
                                   // This rectangle blends with the clear colour beneath it, so
                                   // the clear is still needed when it is drawn.
                                   c.draw_rect({10, 10, 30, 30}, Color{1, 0, 0, 0.5});
                                   full_background(c);
                                 },
                                 false, 1}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(FramePaths, ASkippedClearLeavesNoOldPixelBehind) {
  // The column the short background leaves must show this frame's clear, not the last frame.
  render(list_of([](Canvas& c) { c.draw_rect({0, 0, 640, 360}, Color{1, 0, 0, 1}); }), CLEAR);
  // This frame fills the canvas with red and skips its clear, so red is what a wrongly skipped
  // clear in the next frame would leave in column 639.
  EXPECT_TRUE(window().frame_stats().clear_skipped);
  const Image img = render(list_of([](Canvas& c) { c.draw_rect({0, 0, 639, 360}, Color{0, 1, 0, 1}); }), CLEAR);
  EXPECT_FALSE(window().frame_stats().clear_skipped);
  // These are the bytes of CLEAR: 0.2 * 255 = 51, while 25.5 and 76.5 round to 26 and 77. The next
  // check confirms that the green ends exactly one column before.
  EXPECT_TRUE(pixel_near(img, 639, 100, Rgba8{51, 26, 77, 255}));
  EXPECT_TRUE(pixel_near(img, 638, 100, Rgba8{0, 255, 0, 255}));
}

}  // namespace
}  // namespace kelvari
