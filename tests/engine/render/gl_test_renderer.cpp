// The batched renderer on Mesa's software rasteriser: sprites with regions, flips and
// tints, nine-patches, shapes, triangle lists, clipping, render targets and capture.

#include <gtest/gtest.h>

#include "engine/render/canvas.h"
#include "gl_fixture.h"

namespace kelvari {
namespace {

using testing::GlTest;
using testing::pixel_near;
using testing::solid_texture;

constexpr Rgba8 BLACK{0, 0, 0, 255};
constexpr Rgba8 RED{255, 0, 0, 255};
constexpr Rgba8 GREEN{0, 255, 0, 255};
constexpr Rgba8 BLUE{0, 0, 255, 255};
constexpr Rgba8 WHITE{255, 255, 255, 255};

// 4x4 texels: red top-left, green top-right, blue bottom-left, white bottom-right.
std::shared_ptr<Texture> quadrant_texture() {
  Image img(4, 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) img.set_pixel(x, y, y < 2 ? (x < 2 ? RED : GREEN) : (x < 2 ? BLUE : WHITE));
  return Texture::from_image(std::move(img), "quadrants");
}

class RendererTest : public GlTest {};

TEST_F(RendererTest, SpritesRegionsFlipsAndModulate) {
  auto tex = quadrant_texture();
  DrawList list;
  Canvas c(list);
  c.draw_texture_rect(tex, {0, 0, 40, 40});                                // as is
  c.draw_texture_rect(tex, {50, 0, 40, 40}, {}, /*flip_h=*/true);          // mirrored
  c.draw_texture_rect(tex, {100, 0, 40, 40}, {}, false, /*flip_v=*/true);  // upside down
  c.draw_texture_rect_region(tex, {150, 0, 40, 40}, {2, 2, 2, 2});         // white quarter only
  c.draw_texture_rect(tex, {200, 0, 40, 40}, Color{0.5, 0.5, 0.5, 1});     // darkened
  auto region = Texture::region(tex, {2, 0, 2, 2});                        // the green quarter as a texture
  ASSERT_EQ(region->width(), 2);
  c.draw_texture_rect(region, {250, 0, 40, 40});
  const Image img = render(list);
  keep(img, "renderer_sprites");

  EXPECT_TRUE(pixel_near(img, 5, 5, RED));
  EXPECT_TRUE(pixel_near(img, 35, 5, GREEN));
  EXPECT_TRUE(pixel_near(img, 5, 35, BLUE));
  EXPECT_TRUE(pixel_near(img, 55, 5, GREEN));  // flipped: green now on the left
  EXPECT_TRUE(pixel_near(img, 85, 5, RED));
  EXPECT_TRUE(pixel_near(img, 105, 5, BLUE));  // flipped vertically: blue on top
  EXPECT_TRUE(pixel_near(img, 155, 5, WHITE));
  EXPECT_TRUE(pixel_near(img, 185, 35, WHITE));
  EXPECT_TRUE(pixel_near(img, 205, 5, Rgba8{128, 0, 0, 255}));
  EXPECT_TRUE(pixel_near(img, 255, 5, GREEN));
  EXPECT_TRUE(pixel_near(img, 285, 35, GREEN));
  EXPECT_TRUE(pixel_near(img, 45, 20, BLACK));  // nothing between the sprites
  // One texture, no material, no clip: one batch for the six sprites.
  EXPECT_EQ(list.batches.size(), 1u);
  EXPECT_EQ(window().frame_stats().draw_calls, 1);
}

TEST_F(RendererTest, NinePatchKeepsCornersAndStretchesTheMiddle) {
  // 9x9: a 3-pixel red frame with blue corners around a green centre.
  Image img(9, 9, GREEN);
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 9; ++x) {
      const bool edge_x = x < 3 || x > 5, edge_y = y < 3 || y > 5;
      if (edge_x && edge_y)
        img.set_pixel(x, y, BLUE);
      else if (edge_x || edge_y)
        img.set_pixel(x, y, RED);
    }
  auto tex = Texture::from_image(std::move(img));
  DrawList list;
  Canvas c(list);
  c.draw_nine_patch(tex, {10, 10, 100, 50}, {3, 3, 3, 3});
  c.draw_nine_patch(tex, {150, 10, 100, 50}, {3, 3, 3, 3}, {}, /*draw_center=*/false);
  const Image out = render(list);
  keep(out, "renderer_nine_patch");
  EXPECT_TRUE(pixel_near(out, 11, 11, BLUE));  // corner keeps its 3 px
  EXPECT_TRUE(pixel_near(out, 14, 11, RED));   // just past the corner: the top edge
  EXPECT_TRUE(pixel_near(out, 60, 11, RED));
  EXPECT_TRUE(pixel_near(out, 108, 58, BLUE));
  EXPECT_TRUE(pixel_near(out, 60, 35, GREEN));   // centre stretched
  EXPECT_TRUE(pixel_near(out, 200, 35, BLACK));  // centre left out
  EXPECT_TRUE(pixel_near(out, 200, 11, RED));
}

TEST_F(RendererTest, ShapesTrianglesAndPolygons) {
  DrawList list;
  Canvas c(list);
  c.draw_rect({0, 100, 30, 30}, Color{1, 0, 0, 1});
  c.draw_line({40, 115}, {100, 115}, Color{0, 1, 0, 1}, 4);
  c.draw_circle({130, 115}, 15, Color{0, 0, 1, 1});
  // A concave L-shaped polygon: the notch must stay empty.
  const Vec2 l_shape[] = {{160, 100}, {220, 100}, {220, 110}, {170, 110}, {170, 160}, {160, 160}};
  const Color yellow[] = {Color{1, 1, 0, 1}};
  c.draw_polygon(l_shape, yellow);
  // A triangle list with a colour per corner (a trail strip).
  const Vec2 tri[] = {{240, 100}, {300, 100}, {240, 160}, {300, 100}, {300, 160}, {240, 160}};
  const Color cols[] = {Color{1, 0, 0, 1}, Color{1, 0, 0, 1}, Color{1, 0, 0, 1},
                        Color{0, 0, 1, 1}, Color{0, 0, 1, 1}, Color{0, 0, 1, 1}};
  c.draw_triangles(tri, cols);
  const Image out = render(list);
  keep(out, "renderer_shapes");
  EXPECT_TRUE(pixel_near(out, 15, 115, RED));
  EXPECT_TRUE(pixel_near(out, 70, 115, GREEN));
  EXPECT_TRUE(pixel_near(out, 70, 120, BLACK));
  EXPECT_TRUE(pixel_near(out, 130, 115, BLUE));
  EXPECT_TRUE(pixel_near(out, 130, 98, BLACK));
  EXPECT_TRUE(pixel_near(out, 165, 150, Rgba8{255, 255, 0, 255}));
  EXPECT_TRUE(pixel_near(out, 210, 105, Rgba8{255, 255, 0, 255}));
  EXPECT_TRUE(pixel_near(out, 200, 140, BLACK));  // inside the notch
  EXPECT_TRUE(pixel_near(out, 245, 105, RED));
  EXPECT_TRUE(pixel_near(out, 295, 155, BLUE));
}

TEST_F(RendererTest, ClipRectsTransformsAndCamera) {
  DrawList list;
  Canvas c(list);
  c.push_clip({20, 200, 20, 20});
  c.draw_rect({0, 190, 100, 100}, Color{0, 1, 0, 1});
  c.push_clip({30, 200, 100, 5});  // intersected with the outer clip
  c.draw_rect({0, 190, 100, 100}, Color{1, 0, 0, 1});
  c.pop_clip();
  c.pop_clip();
  // A camera: zoom 2 about the canvas origin, then an offset.
  c.set_transform(Transform2D::make({400, 200}, 0, {2, 2}));
  c.draw_rect({0, 0, 10, 10}, Color{0, 0, 1, 1});
  const Image out = render(list);
  keep(out, "renderer_clip");
  EXPECT_TRUE(pixel_near(out, 25, 210, GREEN));
  EXPECT_TRUE(pixel_near(out, 15, 210, BLACK));
  EXPECT_TRUE(pixel_near(out, 45, 210, BLACK));
  EXPECT_TRUE(pixel_near(out, 35, 202, RED));
  EXPECT_TRUE(pixel_near(out, 25, 202, GREEN));
  EXPECT_TRUE(pixel_near(out, 419, 219, BLUE));
  EXPECT_TRUE(pixel_near(out, 421, 210, BLACK));
}

TEST_F(RendererTest, BackBufferCaptureComesTopRowFirst) {
  DrawList list;
  Canvas c(list);
  c.draw_rect({0, 0, 10, 10}, Color{1, 0, 0, 1});
  window().draw(list);
  const Image screen = window().renderer().capture(nullptr, window().canvas_viewport());
  ASSERT_FALSE(screen.empty());
  const double k = screen.width() / 640.0;  // the window may be scaled
  EXPECT_TRUE(pixel_near(screen, static_cast<int>(5 * k), static_cast<int>(5 * k), RED));
  EXPECT_TRUE(pixel_near(screen, static_cast<int>(5 * k), screen.height() - 5, BLACK));
}

TEST_F(RendererTest, RenderTargetsDrawUprightAsTextures) {
  auto target = RenderTarget::create(64, 32);
  ASSERT_NE(target, nullptr);
  DrawList inner;
  Canvas ci(inner);
  ci.draw_rect({0, 0, 64, 8}, Color{1, 0, 0, 1});  // a red band at the top
  window().renderer().render(inner, target.get(), {}, 64, 32, Color{0, 0, 1, 1});
  const Image direct = window().renderer().capture(target.get());
  EXPECT_TRUE(pixel_near(direct, 10, 2, RED));
  EXPECT_TRUE(pixel_near(direct, 10, 20, BLUE));

  DrawList outer;
  Canvas co(outer);
  co.draw_texture(target->texture(), {300, 300});
  const Image out = render(outer);
  EXPECT_TRUE(pixel_near(out, 310, 302, RED));
  EXPECT_TRUE(pixel_near(out, 310, 320, BLUE));
}

}  // namespace
}  // namespace kelvari
