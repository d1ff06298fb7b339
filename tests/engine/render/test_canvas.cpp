// Draw lists recorded headless: batching, geometry and texture coordinates, and the
// canvas-to-window fitting arithmetic.

#include <gtest/gtest.h>

#include "engine/render/canvas.h"
#include "engine/render/gl_renderer.h"

namespace kelvari {
namespace {

// Records draw calls into plain draw lists and checks the batches, vertices and triangle counts
// that come out, with no window involved. A canvas writes into the list it was built on, so a test
// keeps both, and clears the list between shapes when it wants separate counts. Solid white
// textures are enough, since only their sizes and identity matter here. The last test checks the
// pure arithmetic that places a 640x360 canvas inside a window.
std::shared_ptr<Texture> texture(int w, int h) { return Texture::from_image(Image(w, h, Rgba8{255, 255, 255, 255})); }

TEST(CanvasBatching, BreaksOnlyWhenTextureMaterialOrClipChange) {
  auto a = texture(8, 8);
  auto b = texture(8, 8);
  auto region_of_a = Texture::region(a, {4, 4, 4, 4});
  auto mat = std::make_shared<Material>();
  mat->shader = "greyscale";
  DrawList list;
  Canvas c(list);
  c.draw_texture(a, {0, 0});
  c.draw_texture(region_of_a, {10, 0});  // same root texture: same batch
  c.draw_texture(b, {20, 0});            // 2
  c.set_material(mat);
  c.draw_texture(b, {30, 0});  // 3
  c.draw_texture(b, {40, 0});
  c.push_clip({0, 0, 10, 10});
  c.draw_texture(b, {50, 0});  // 4
  c.pop_clip();
  c.set_material(nullptr);
  c.draw_rect({0, 0, 1, 1}, {});  // 5: untextured
  ASSERT_EQ(list.batches.size(), 5u);
  // Two quads of six indices each: the whole texture and its region share one batch because
  // batches are keyed on the root texture.
  EXPECT_EQ(list.batches[0].index_count, 12u);
  EXPECT_EQ(list.batches[0].texture.get(), a.get());
  EXPECT_EQ(list.batches[2].material, mat);
  EXPECT_EQ(list.batches[2].index_count, 12u);
  ASSERT_TRUE(list.batches[3].clip.has_value());
  EXPECT_EQ(*list.batches[3].clip, (ClipRect{0, 0, 10, 10}));
  EXPECT_EQ(list.batches[4].texture, nullptr);
  // Seven quads were recorded, six textured and one plain, at two triangles each.
  EXPECT_EQ(list.triangle_count(), 14u);
}

TEST(CanvasGeometry, RegionsFlipsTransformsAndTint) {
  auto sheet = texture(64, 32);
  auto frame = Texture::region(sheet, {32, 0, 16, 16});
  DrawList list;
  Canvas c(list);
  c.set_transform(Transform2D::make({100, 50}, 0, {2, 2}));
  c.set_modulate(Color{0.5, 1, 1, 1});
  c.draw_texture_rect(frame, {0, 0, 16, 16}, Color{1, 1, 1, 0.5}, /*flip_h=*/true);
  ASSERT_EQ(list.vertices.size(), 4u);
  // Vertices 0 and 2 are opposite corners of the quad. Scale 2 and offset (100, 50) take the local
  // corner (16, 16) to (132, 82).
  const Vertex& tl = list.vertices[0];
  const Vertex& br = list.vertices[2];
  EXPECT_FLOAT_EQ(tl.x, 100);
  EXPECT_FLOAT_EQ(tl.y, 50);
  EXPECT_FLOAT_EQ(br.x, 132);
  EXPECT_FLOAT_EQ(br.y, 82);
  // Flipped: the left edge samples the region's right side (48 of 64 texels).
  EXPECT_FLOAT_EQ(tl.u, 0.75f);
  // The region spans texels 32 to 48 of 64, or u 0.5 to 0.75, and the flip swaps those ends.
  // Vertically it spans 0 to 16 of 32, which is not flipped, so v ends at 0.5.
  EXPECT_FLOAT_EQ(br.u, 0.5f);
  EXPECT_FLOAT_EQ(br.v, 0.5f);
  EXPECT_FLOAT_EQ(tl.r, 0.5f);
  EXPECT_FLOAT_EQ(tl.a, 0.5f);
}

TEST(CanvasGeometry, RegionsClampInsideTheirParent) {
  auto sheet = texture(40, 40);
  auto crop = Texture::region(sheet, {30, 30, 20, 20});
  // The request runs from 30 to 50 in a sheet only 40 wide, so 10 texels are left on each axis.
  EXPECT_EQ(crop->width(), 10);
  EXPECT_EQ(crop->height(), 10);
  auto nested = Texture::region(crop, {5, 5, 5, 5});
  // Nested offsets add up to root coordinates, 30 + 5 = 35, and the root stays the sheet, not the
  // crop in between.
  EXPECT_EQ(nested->rect_in_root(), (TextureRect{35, 35, 5, 5}));
  EXPECT_EQ(&nested->root(), sheet.get());
  EXPECT_EQ(Texture::region(nullptr, {0, 0, 1, 1}), nullptr);
}

TEST(CanvasGeometry, NinePatchAndPolygonTriangleCounts) {
  auto panel = texture(12, 12);
  DrawList list;
  Canvas c(list);
  c.draw_nine_patch(panel, {0, 0, 100, 40}, {4, 4, 4, 4});
  EXPECT_EQ(list.triangle_count(), 18u);
  list.clear();
  c.draw_nine_patch(panel, {0, 0, 100, 40}, {4, 4, 4, 4}, {}, /*draw_center=*/false);
  // Dropping the centre leaves eight patches of two triangles.
  EXPECT_EQ(list.triangle_count(), 16u);
  list.clear();
  // Margins wider than the rectangle shrink the corners instead of overlapping them.
  c.draw_nine_patch(panel, {0, 0, 4, 4}, {4, 4, 4, 4});
  for (const Vertex& v : list.vertices) {
    EXPECT_GE(v.x, 0.0f);
    EXPECT_LE(v.x, 4.0f);
  }
  list.clear();
  const Vec2 star[] = {{0, -10}, {3, -3}, {10, 0}, {3, 3}, {0, 10}, {-3, 3}, {-10, 0}, {-3, -3}};
  const Color white[] = {Color{}};
  c.draw_polygon(star, white);
  // The star's inner points make it concave, yet the count is still that of a simple polygon: 8 -
  // 2 = 6.
  EXPECT_EQ(list.triangle_count(), 6u);  // n - 2
  list.clear();
  const Vec2 two[] = {{0, 0}, {1, 1}};
  c.draw_polygon(two, white);
  // Two points enclose no area, so not even an empty batch may be left behind.
  EXPECT_TRUE(list.batches.empty());
}

TEST(FitCanvas, ScalesAndLetterboxes) {
  struct Case {
    int w, h;
    ScaleMode mode;
    Viewport expected;
  } cases[] = {
      {1280, 720, ScaleMode::INTEGER, {0, 0, 1280, 720}},
      {1920, 1080, ScaleMode::INTEGER, {0, 0, 1920, 1080}},
      {1400, 800, ScaleMode::INTEGER, {60, 40, 1280, 720}},
      {2560, 1600, ScaleMode::KEEP, {0, 80, 2560, 1440}},  // 16:10: bars above and below
      {2560, 1600, ScaleMode::INTEGER, {0, 80, 2560, 1440}},
      {1000, 360, ScaleMode::KEEP, {180, 0, 640, 360}},
      {500, 300, ScaleMode::INTEGER, {0, 9, 500, 281}},  // smaller than the canvas: fit instead
      {900, 500, ScaleMode::STRETCH, {0, 0, 900, 500}},
      {0, 500, ScaleMode::KEEP, {0, 0, 0, 0}},
  };
  // For 500x300 the scale is 500/640 = 0.78125, giving a height of 281.25, cut to 281, and a top
  // bar of 19/2, cut to 9. A zero width yields an empty viewport.
  for (const auto& c : cases) EXPECT_EQ(fit_canvas(c.w, c.h, 640, 360, c.mode), c.expected) << c.w << "x" << c.h;
}

}  // namespace
}  // namespace kelvari
