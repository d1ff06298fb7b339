// Each built-in shader material drawn on the software rasteriser, with pixels probed
// where its parameters must show, and every shader compiled as GLSL ES 3.00 too.

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "engine/render/canvas.h"
#include "engine/render/shaders.h"
#include "gl_fixture.h"

namespace kelvari {
namespace {

using testing::GlTest;
using testing::pixel_near;
using testing::solid_texture;

std::shared_ptr<Material> material(const std::string& shader, Dict params = Dict::object()) {
  auto m = std::make_shared<Material>();
  m->shader = shader;
  m->params = std::move(params);
  return m;
}

// A red square of `inner` pixels inside a transparent margin of `margin` pixels.
std::shared_ptr<Texture> framed_sprite(int inner, int margin) {
  Image img(inner + 2 * margin, inner + 2 * margin);
  for (int y = 0; y < inner; ++y)
    for (int x = 0; x < inner; ++x) img.set_pixel(margin + x, margin + y, Rgba8{255, 0, 0, 255});
  return Texture::from_image(std::move(img));
}

class MaterialTest : public GlTest {};

TEST_F(MaterialTest, EveryBuiltInShaderCompilesForDesktopAndEs) {
  const bool es_ok = epoxy_has_gl_extension("GL_ARB_ES3_compatibility");
  for (const char* name : {"canvas", "greyscale", "blackout", "creature_overlay", "tutorial_holes", "corner_clip",
                           "tiling", "transition_mask", "sway", "outline"}) {
    std::string log;
    EXPECT_TRUE(window().renderer().compile_check(name, false, &log)) << name << ": " << log;
    if (es_ok) {
      EXPECT_TRUE(window().renderer().compile_check(name, true, &log)) << name << " (ES): " << log;
    }
  }
}

TEST_F(MaterialTest, GreyscaleBlackoutAndOutline) {
  auto red = solid_texture(8, 8, Rgba8{255, 0, 0, 255});
  DrawList list;
  Canvas c(list);
  c.set_material(material("greyscale", {{"is_grayscale", true}}));
  c.draw_texture_rect(red, {0, 0, 20, 20});
  c.set_material(material("greyscale", {{"is_grayscale", false}}));
  c.draw_texture_rect(red, {30, 0, 20, 20});
  c.set_material(material("blackout", {{"enabled", true}}));
  c.draw_texture_rect(red, {60, 0, 20, 20});
  c.set_material(material("outline", {{"outline_color", "#00ff00"}, {"outline_width", 1}}));
  c.draw_texture_rect(framed_sprite(6, 2), {90, 0, 40, 40});  // 4 px per texel
  c.set_material(nullptr);
  const Image out = render(list, Color{0, 0, 1, 1});
  keep(out, "materials_basic");
  EXPECT_TRUE(pixel_near(out, 10, 10, Rgba8{76, 76, 76, 255}, 3));
  EXPECT_TRUE(pixel_near(out, 40, 10, Rgba8{255, 0, 0, 255}));
  EXPECT_TRUE(pixel_near(out, 70, 10, Rgba8{14, 14, 14, 255}));
  EXPECT_TRUE(pixel_near(out, 110, 20, Rgba8{255, 0, 0, 255}));  // the sprite itself
  EXPECT_TRUE(pixel_near(out, 95, 20, Rgba8{0, 255, 0, 255}));   // the texel ring around it
  EXPECT_TRUE(pixel_near(out, 91, 1, Rgba8{0, 0, 255, 255}));    // beyond the outline: background
  // Different materials break batches; the same material object keeps one.
  EXPECT_EQ(list.batches.size(), 4u);
}

TEST_F(MaterialTest, AdditiveBlendingBrightensWhereMixingCovers) {
  auto glow = std::make_shared<Material>();
  glow->blend_mode = BlendMode::ADD;
  DrawList list;
  Canvas c(list);
  c.draw_rect({0, 0, 20, 20}, Color{1, 0, 0, 0.5});  // mixed: half red over the blue
  c.set_material(glow);
  c.draw_rect({30, 0, 20, 20}, Color{1, 0, 0, 0.5});  // added: blue keeps, half red joins
  c.draw_rect({60, 0, 20, 20}, Color{0, 0, 1, 1});    // more blue than blue saturates
  c.set_material(nullptr);
  c.draw_rect({90, 0, 20, 20}, Color{1, 0, 0, 0.5});  // and mixing comes back after it
  const Image out = render(list, Color{0, 0, 1, 1});
  keep(out, "materials_blend");
  EXPECT_TRUE(pixel_near(out, 10, 10, Rgba8{128, 0, 128, 255}));
  EXPECT_TRUE(pixel_near(out, 40, 10, Rgba8{128, 0, 255, 255}));
  EXPECT_TRUE(pixel_near(out, 70, 10, Rgba8{0, 0, 255, 255}));
  EXPECT_TRUE(pixel_near(out, 100, 10, Rgba8{128, 0, 128, 255}));
}

TEST_F(MaterialTest, CreatureOverlayBorderPaintAndGreyscale) {
  auto sprite = framed_sprite(6, 2);
  DrawList list;
  Canvas c(list);
  c.set_material(material("creature_overlay", {{"type_border_color", {1.0, 1.0, 0.0, 1.0}}, {"type_pulse", 0.0}}));
  c.draw_texture_rect(sprite, {0, 50, 40, 40});
  c.set_material(material("creature_overlay", {{"rainbow_paint", 1.0}}));
  c.draw_texture_rect(sprite, {50, 50, 40, 40});
  c.set_material(material("creature_overlay", {{"is_grayscale", true}}));
  c.draw_texture_rect(sprite, {100, 50, 40, 40});
  c.set_material(material("creature_overlay", {{"fire_shimmer", 1.0}, {"fire_noise_a", "no/such/noise.png"}}));
  c.draw_texture_rect(sprite, {150, 50, 40, 40});
  const Image out = render(list);
  keep(out, "materials_creature_overlay");
  EXPECT_TRUE(pixel_near(out, 6, 70, Rgba8{255, 255, 0, 255}));  // the border texel left of the sprite
  EXPECT_TRUE(pixel_near(out, 20, 70, Rgba8{255, 0, 0, 255}));
  EXPECT_TRUE(pixel_near(out, 1, 51, Rgba8{0, 0, 0, 255}));          // two texels out: nothing
  EXPECT_FALSE(pixel_near(out, 70, 70, Rgba8{255, 0, 0, 255}, 20));  // painted: no longer plain red
  EXPECT_TRUE(pixel_near(out, 120, 70, Rgba8{76, 76, 76, 255}, 3));
  // A missing noise texture falls back to white and still draws the sprite.
  EXPECT_GT(out.pixel(170, 70).r, 200);
}

TEST_F(MaterialTest, TutorialHolesCutRoundedWindowsInTheDimming) {
  DrawList list;
  Canvas c(list);
  c.draw_rect({0, 0, 640, 360}, Color{1, 1, 1, 1});
  Dict positions = Dict::array();
  Dict sizes = Dict::array();
  for (int i = 0; i < 10; ++i) {
    positions.push_back({0.1 * i, 0.5});
    sizes.push_back({0.05, 0.2});
  }
  c.set_material(
      material("tutorial_holes",
               {{"hole_positions", positions}, {"hole_sizes", sizes}, {"active_holes", 2}, {"corner_radius", 6}}));
  c.draw_rect({0, 0, 640, 360}, Color{0, 0, 0, 0.5});
  const Image out = render(list);
  keep(out, "materials_tutorial_holes");
  // Hole 0 spans x 0..32, y 180..252; hole 1 x 64..96.
  EXPECT_TRUE(pixel_near(out, 16, 216, Rgba8{255, 255, 255, 255}));
  EXPECT_TRUE(pixel_near(out, 80, 216, Rgba8{255, 255, 255, 255}));
  EXPECT_TRUE(pixel_near(out, 144, 216, Rgba8{128, 128, 128, 255}, 3));  // hole 2 is past active_holes
  EXPECT_TRUE(pixel_near(out, 300, 50, Rgba8{128, 128, 128, 255}, 3));
  EXPECT_TRUE(pixel_near(out, 64, 180, Rgba8{128, 128, 128, 255}, 3));  // a rounded corner stays dim
}

TEST_F(MaterialTest, CornerClipTilingTransitionAndSway) {
  auto white = solid_texture(40, 40, Rgba8{255, 255, 255, 255});
  // A 4x1 atlas of 2x2 frames: red, green, blue, white.
  Image atlas_img(8, 2);
  const Rgba8 frames[4] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 255}};
  for (int x = 0; x < 8; ++x)
    for (int y = 0; y < 2; ++y) atlas_img.set_pixel(x, y, frames[x / 2]);
  auto atlas = Texture::from_image(std::move(atlas_img));
  // A left-to-right ramp as the transition mask.
  Image mask(64, 1);
  for (int x = 0; x < 64; ++x) mask.set_pixel(x, 0, Rgba8{static_cast<uint8_t>(x * 4), 0, 0, 255});
  TextureCache::instance().add("test/transition_mask", Texture::from_image(std::move(mask)));

  DrawList list;
  Canvas c(list);
  c.set_material(material("corner_clip", {{"region", {0, 0, 40, 40}}, {"corner_radius", 10}}));
  c.draw_texture_rect(white, {0, 100, 40, 40});
  c.set_material(material("tiling", {{"tiling", {2, 1}}, {"h_frames", 4}, {"v_frames", 1}, {"fps", 0}}));
  c.draw_texture_rect(atlas, {60, 100, 80, 40});
  c.set_material(material("transition_mask", {{"mask_texture", "test/transition_mask"}, {"progress", 0.5}}));
  c.draw_rect({160, 100, 128, 40}, Color{0, 1, 0, 1});
  const double speed = 1.0;
  c.set_material(material("sway", {{"strength", 10}, {"speed", speed}, {"offset", 0}}));
  c.draw_texture_rect(white, {320, 100, 40, 40});
  window().renderer().set_time(std::numbers::pi / 2 / speed);  // sin = 1: the top leans 10 px right
  const Image out = render(list);
  window().renderer().set_time(0);
  keep(out, "materials_clip_tiling_transition_sway");

  EXPECT_TRUE(pixel_near(out, 1, 101, Rgba8{0, 0, 0, 255}));  // clipped corner
  EXPECT_TRUE(pixel_near(out, 20, 101, Rgba8{255, 255, 255, 255}));
  EXPECT_TRUE(pixel_near(out, 20, 120, Rgba8{255, 255, 255, 255}));
  // Tiled twice across: frame 0 (red) shows at both ends of the strip.
  EXPECT_TRUE(pixel_near(out, 65, 120, Rgba8{255, 0, 0, 255}));
  EXPECT_TRUE(pixel_near(out, 105, 120, Rgba8{255, 0, 0, 255}));
  // Transition: the dark end of the mask is covered, the bright end not yet.
  EXPECT_TRUE(pixel_near(out, 170, 120, Rgba8{0, 255, 0, 255}));
  EXPECT_TRUE(pixel_near(out, 280, 120, Rgba8{0, 0, 0, 255}));
  // Sway: the top row moved right, the bottom row stayed.
  EXPECT_TRUE(pixel_near(out, 365, 101, Rgba8{255, 255, 255, 255}));
  EXPECT_TRUE(pixel_near(out, 322, 101, Rgba8{0, 0, 0, 255}));
  EXPECT_TRUE(pixel_near(out, 322, 139, Rgba8{255, 255, 255, 255}));
}

TEST_F(MaterialTest, UnknownShaderDrawsPlainly) {
  DrawList list;
  Canvas c(list);
  c.set_material(material("no_such_shader"));
  c.draw_rect({0, 0, 10, 10}, Color{1, 0, 0, 1});
  const Image out = render(list);
  EXPECT_TRUE(pixel_near(out, 5, 5, Rgba8{255, 0, 0, 255}));
}

}  // namespace
}  // namespace kelvari
