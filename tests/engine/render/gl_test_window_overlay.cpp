// The window overlay: a layer drawn at the window's own resolution after the
// canvas is scaled into it, so a pointer picture keeps every one of its pixels
// however far the 640x360 canvas is stretched.

#include <SDL.h>
#include <gtest/gtest.h>

#include "engine/render/render_nodes.h"
#include "engine/render/scene_renderer.h"
#include "engine/render/texture.h"
#include "engine/scene/scene_tree.h"
#include "gl_fixture.h"

namespace kelvari {
namespace {

using testing::GlTest;
using testing::pixel_near;

constexpr const char* CHECKER = "test/overlay_checker";
constexpr int CHECKER_SIZE = 8;
constexpr Rgba8 INK{255, 255, 0, 255};
constexpr Rgba8 PAPER{255, 0, 255, 255};
constexpr Rgba8 BACKGROUND{0, 0, 255, 255};

// One-pixel squares: any resampling of the picture shows at once.
Rgba8 checker_at(int x, int y) { return (x + y) % 2 == 0 ? INK : PAPER; }

struct WindowSize {
  int w, h;
};

class WindowOverlay : public GlTest, public ::testing::WithParamInterface<WindowSize> {
 protected:
  void SetUp() override {
    GlTest::SetUp();
    Image picture(CHECKER_SIZE, CHECKER_SIZE);
    for (int y = 0; y < CHECKER_SIZE; ++y)
      for (int x = 0; x < CHECKER_SIZE; ++x) picture.set_pixel(x, y, checker_at(x, y));
    TextureCache::instance().add(CHECKER, Texture::from_image(std::move(picture)));
  }
  void TearDown() override {
    SDL_SetWindowSize(window().sdl_window(), 640, 360);
    SDL_PumpEvents();
    window().set_scale_mode(ScaleMode::KEEP);
  }

  // Draws the tree as the host does and reads the whole window back.
  Image draw_window(SceneTree& tree) {
    DrawList list, overlay_list;
    const OverlayDraw overlay{&overlay_list, window().canvas_to_window()};
    SceneRenderer::draw(tree.root(), list, 0, &overlay);
    window().draw(list, Color{0, 0, 0, 1}, &overlay_list);
    const Vec2 d = window().drawable_size();
    return window().renderer().capture(nullptr, {0, 0, static_cast<int>(d.x), static_cast<int>(d.y)});
  }
};

TEST_P(WindowOverlay, APointerKeepsItsPixelsWhateverTheStretch) {
  const WindowSize size = GetParam();
  SDL_SetWindowSize(window().sdl_window(), size.w, size.h);
  SDL_PumpEvents();
  const Vec2 d = window().drawable_size();
  if (d.x != size.w || d.y != size.h) GTEST_SKIP() << "the display did not resize the window";
  // The back buffer takes the new size at the next swap.
  window().draw(DrawList{});
  window().present();
  const double stretch = size.w / 640.0;

  SceneTree tree;
  auto* background = tree.root().make_child<Drawing2D>("Background");
  background->set_draw_callback([](Canvas& c) { c.draw_rect({0, 0, 640, 360}, Color{0, 0, 1, 1}); });
  auto* layer = tree.root().make_child<CanvasLayer>();
  layer->set_layer(128);
  layer->set_window_overlay(true);
  // Placed in canvas coordinates and scaled down by the stretch, as the drawn pointer is.
  auto* pointer = layer->make_child<Sprite2D>();
  pointer->set_texture(CHECKER);
  pointer->set_centered(false);
  pointer->set_position({100, 50});
  pointer->set_scale({1 / stretch, 1 / stretch});

  const Image shot = draw_window(tree);
  keep(shot, "window_overlay_" + std::to_string(size.w));
  const int left = static_cast<int>(100 * stretch), top = static_cast<int>(50 * stretch);
  for (int y = 0; y < CHECKER_SIZE; ++y)
    for (int x = 0; x < CHECKER_SIZE; ++x)
      ASSERT_TRUE(pixel_near(shot, left + x, top + y, checker_at(x, y))) << "picture pixel " << x << "," << y;
  EXPECT_TRUE(pixel_near(shot, left + CHECKER_SIZE, top, BACKGROUND)) << "no wider than its picture";
  EXPECT_TRUE(pixel_near(shot, left, top + CHECKER_SIZE, BACKGROUND)) << "no taller than its picture";
  EXPECT_TRUE(pixel_near(shot, left - 1, top - 1, BACKGROUND));

  // The canvas itself never holds the overlay: a capture shows the game alone.
  const Image canvas = window().capture();
  EXPECT_TRUE(pixel_near(canvas, 100, 50, BACKGROUND));
}

INSTANTIATE_TEST_SUITE_P(Stretches, WindowOverlay, ::testing::Values(WindowSize{1280, 720}, WindowSize{1920, 1080}),
                         [](const auto& param_info) {
                           return std::to_string(param_info.param.w) + "x" + std::to_string(param_info.param.h);
                         });

class OverlayOnTheCanvas : public GlTest {};

TEST_F(OverlayOnTheCanvas, WithoutAWindowOverlayTheLayerDrawsOnTheCanvas) {
  SceneTree tree;
  auto* layer = tree.root().make_child<CanvasLayer>();
  layer->set_window_overlay(true);
  auto* box = layer->make_child<Drawing2D>("Box");
  box->set_draw_callback([](Canvas& c) { c.draw_rect({0, 0, 4, 4}, Color{0, 1, 0, 1}); });
  box->set_position({10, 10});
  DrawList list;
  SceneRenderer::draw(tree.root(), list);
  const Image img = render(list);
  EXPECT_TRUE(pixel_near(img, 11, 11, Rgba8{0, 255, 0, 255})) << "tools and captures without an overlay still see it";
}

}  // namespace
}  // namespace kelvari
