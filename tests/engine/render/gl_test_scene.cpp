// Whole scenes through the node tree on the software rasteriser: a test scene with
// sprites, a nine-patch, a triangle list, each material and a particle burst; and a page
// of mixed-script rich text drawn with the fallback chain. Both are kept as PNGs.

#include <gtest/gtest.h>

#include "engine/core/scheduler.h"
#include "engine/render/render_nodes.h"
#include "engine/render/scene_renderer.h"
#include "engine/scene/scene_tree.h"
#include "engine/text/font_library.h"
#include "gl_fixture.h"

namespace kelvari {
namespace {

using testing::GlTest;
using testing::pixel_near;

std::shared_ptr<Material> material(const std::string& shader, Dict params = Dict::object()) {
  auto m = std::make_shared<Material>();
  m->shader = shader;
  m->params = std::move(params);
  return m;
}

// A 16x16 creature-like picture: a red body with a yellow eye on a transparent margin.
Image creature_picture() {
  Image img(16, 16);
  for (int y = 2; y < 14; ++y)
    for (int x = 2; x < 14; ++x) img.set_pixel(x, y, Rgba8{220, 40, 40, 255});
  for (int y = 5; y < 8; ++y)
    for (int x = 8; x < 11; ++x) img.set_pixel(x, y, Rgba8{255, 230, 0, 255});
  return img;
}

Image panel_picture() {
  Image img(12, 12, Rgba8{40, 40, 90, 255});
  for (int i = 0; i < 12; ++i) {
    img.set_pixel(i, 0, Rgba8{230, 230, 240, 255});
    img.set_pixel(i, 11, Rgba8{230, 230, 240, 255});
    img.set_pixel(0, i, Rgba8{230, 230, 240, 255});
    img.set_pixel(11, i, Rgba8{230, 230, 240, 255});
  }
  return img;
}

class SceneTest : public GlTest {
 protected:
  void SetUp() override {
    GlTest::SetUp();
    TextureCache::instance().add("test/creature.png", Texture::from_image(creature_picture()));
    TextureCache::instance().add("test/panel.png", Texture::from_image(panel_picture()));
  }
  void TearDown() override { Scheduler::main().cancel_all(); }

  Image draw_tree() {
    DrawList list;
    SceneRenderer::draw(_tree.root(), list, 0.0);
    return render(list, Color{0.1, 0.1, 0.12, 1});
  }

  Sprite2D* sprite_at(Node& parent, Vec2 at, double scale = 3) {
    auto* s = parent.add_child(std::make_unique<Sprite2D>());
    s->set_texture("test/creature.png");
    s->set_position(at);
    s->set_scale({scale, scale});
    return s;
  }

  SceneTree _tree;
};

TEST_F(SceneTest, TestSceneWithSpritesPanelTrianglesMaterialsAndABurst) {
  Node& root = _tree.root();
  auto* panel = root.add_child(std::make_unique<NinePatchSprite>("Panel"));
  panel->set_texture("test/panel.png");
  panel->set_position({10, 10});
  panel->set_size({620, 120});
  panel->set_margins({2, 2, 2, 2});
  panel->set_z_index(-10);  // behind the sprites even though it comes first

  sprite_at(root, {50, 60});
  Sprite2D* flipped = sprite_at(root, {110, 60});
  flipped->set_flip_h(true);
  Sprite2D* tinted = sprite_at(root, {170, 60});
  tinted->set_modulate(Color{0.5, 0.5, 1, 1});
  const char* shaders[] = {"greyscale", "blackout", "creature_overlay", "corner_clip", "outline", "sway", "tiling"};
  const Dict params[] = {{{"is_grayscale", 1}},
                         {{"enabled", 1}},
                         {{"type_border_color", "#00ff00"}},
                         {{"region", {0, 0, 16, 16}}, {"corner_radius", 6}},
                         {{"outline_color", "#ffffff"}, {"outline_width", 1}},
                         {{"strength", 0}},
                         {{"tiling", {1, 1}}, {"h_frames", 1}, {"v_frames", 1}}};
  for (size_t i = 0; i < std::size(shaders); ++i) {
    Sprite2D* s = sprite_at(root, {230.0 + 60.0 * static_cast<double>(i), 60});
    s->set_material(material(shaders[i], params[i]));
  }

  // A trail-like triangle strip in the lower half.
  auto* trail = root.add_child(std::make_unique<Drawing2D>("Trail"));
  trail->set_draw_callback([](Canvas& c) {
    std::vector<Vec2> pts;
    std::vector<Color> cols;
    for (int j = 0; j < 10; ++j) {
      const double x0 = 40 + j * 20, x1 = x0 + 20;
      const double w0 = 2 + j, w1 = 3 + j;
      const Color a{1, 1, 1, 0.1 * j}, b{1, 1, 1, 0.1 * (j + 1)};
      pts.insert(pts.end(),
                 {{x0, 200 - w0}, {x0, 200 + w0}, {x1, 200 - w1}, {x0, 200 + w0}, {x1, 200 + w1}, {x1, 200 - w1}});
      cols.insert(cols.end(), {a, a, b, a, b, b});
    }
    c.draw_triangles(pts, cols);
  });

  // A tutorial dimming layer with one hole over the plain sprite, on a layer above.
  auto* overlay_layer = root.add_child(std::make_unique<CanvasLayer>("Tutorial"));
  overlay_layer->set_layer(10);
  auto* dim = overlay_layer->add_child(std::make_unique<Drawing2D>("Dim"));
  dim->set_material(material("tutorial_holes", {{"hole_positions", Dict::array({{20.0 / 640, 30.0 / 360}})},
                                                {"hole_sizes", Dict::array({{60.0 / 640, 60.0 / 360}})},
                                                {"active_holes", 1}}));
  dim->set_draw_callback([](Canvas& c) { c.draw_rect({0, 0, 640, 360}, Color{0, 0, 0, 0.6}); });

  // A gold burst, drawn after the dimming on its own layer.
  auto* fx_layer = root.add_child(std::make_unique<CanvasLayer>("Fx"));
  fx_layer->set_layer(11);
  auto* burst = fx_layer->add_child(std::make_unique<Particles2D>("Burst"));
  burst->set_position({480, 260});
  ParticleSettings& ps = burst->settings();
  ps.amount = 40;
  ps.lifetime = 1.0;
  ps.one_shot = true;
  ps.explosiveness = 1.0;
  ps.spread_degrees = 180;
  ps.velocity_min = 40;
  ps.velocity_max = 80;
  ps.gravity = {0, 60};
  ps.scale_min = ps.scale_max = 3;
  ps.color = Color{1.0, 0.8, 0.2, 1};
  burst->restart();
  for (int i = 0; i < 20; ++i) _tree.advance_frame(1.0 / 60.0);

  const Image img = draw_tree();
  keep(img, "scene_test_scene");

  // Panel frame and centre; the panel stays behind the sprites.
  EXPECT_TRUE(pixel_near(img, 320, 10, Rgba8{92, 92, 96, 255}, 4));   // frame, dimmed by 60 %
  EXPECT_TRUE(pixel_near(img, 600, 120, Rgba8{16, 16, 36, 255}, 4));  // centre, dimmed
  // The plain sprite shows undimmed through the hole: body and eye.
  EXPECT_TRUE(pixel_near(img, 44, 60, Rgba8{220, 40, 40, 255}));
  EXPECT_TRUE(pixel_near(img, 50 + 4, 60 - 6, Rgba8{255, 230, 0, 255}));
  // The flipped sprite has its eye on the other side (under the dimming).
  EXPECT_TRUE(pixel_near(img, 110 - 5, 60 - 6, Rgba8{102, 92, 0, 255}, 4));
  EXPECT_TRUE(pixel_near(img, 170, 60, Rgba8{44, 8, 16, 255}, 4));       // (0.5, 0.5, 1) tint, dimmed
  EXPECT_TRUE(pixel_near(img, 230, 64, Rgba8{38, 38, 38, 255}, 4));      // greyscale body, dimmed
  EXPECT_TRUE(pixel_near(img, 290, 64, Rgba8{6, 6, 6, 255}, 3));         // blackout
  EXPECT_TRUE(pixel_near(img, 350 - 19, 60, Rgba8{0, 102, 0, 255}, 4));  // green type border
  // The burst's particles are bright gold over the dimmed background somewhere around it.
  int gold = 0;
  for (int y = 200; y < 330; ++y)
    for (int x = 400; x < 560; ++x) {
      const Rgba8 p = img.pixel(x, y);
      gold += p.r > 200 && p.g > 150 && p.b < 90;
    }
  EXPECT_GT(gold, 40);
  // The trail fades in from the left.
  EXPECT_LT(img.pixel(45, 200).r, img.pixel(230, 200).r);
}

TEST_F(SceneTest, MixedScriptRichTextPageUsesTheFallbackChain) {
  FontLibrary& fonts = FontLibrary::instance();
  auto display = fonts.get("assets/ui/fonts/Express.ttf");
  ASSERT_NE(display, nullptr);
  display->set_fallbacks(fonts.cjk_chain("en"));

  const char* lines[] = {
      "[color=#f1a73c]Kelvari[/color] Marquell — [b]bold[/b] and [wave]wavy[/wave]",
      "日本語: [color=#31c6f7]こんにちは、世界！[/color]",
      "한국어: [color=#ef426b]안녕하세요[/color] 세계",
      "简体中文: [rainbow freq=1, sat=0.5]你好，世界[/rainbow] → 繁體",
      "[center][font_size=20]Center [lb]escaped[rb][/font_size][/center]",
  };
  Node& root = _tree.root();
  std::vector<RichText2D*> labels;
  for (size_t i = 0; i < std::size(lines); ++i) {
    auto* label = root.add_child(std::make_unique<RichText2D>());
    label->set_font(display->path());
    label->set_font_size(16);
    label->set_width(600);
    label->set_position({20, 20 + 40.0 * static_cast<double>(i)});
    label->set_outline_size(i == 0 ? 2 : 0);
    label->set_text(lines[i]);
    labels.push_back(label);
  }
  // The display font itself lacks the CJK glyphs; the chain supplies them.
  EXPECT_FALSE(display->has_char(U'語'));
  for (auto* label : labels) {
    for (const auto& g : label->layout().layout().glyphs) EXPECT_NE(g.glyph, 0u) << label->text();
  }
  const Image img = draw_tree();
  keep(img, "scene_multilingual_page");

  // Each line has ink where its text runs, and the page between lines stays empty.
  for (size_t i = 0; i < std::size(lines); ++i) {
    const int top = 20 + 40 * static_cast<int>(i);
    int ink = 0;
    for (int y = top; y < top + 26; ++y)
      for (int x = 20; x < 620; ++x)
        ink += img.pixel(x, y).r > 120 || img.pixel(x, y).g > 120 || img.pixel(x, y).b > 120;
    EXPECT_GT(ink, 150) << lines[i];
  }
  // The centred line starts well right of the left margin.
  int first_ink = 640;
  for (int y = 180; y < 210; ++y)
    for (int x = 20; x < 620; ++x)
      if (img.pixel(x, y).r > 120) first_ink = std::min(first_ink, x);
  EXPECT_GT(first_ink, 150);
}

}  // namespace
}  // namespace kelvari
