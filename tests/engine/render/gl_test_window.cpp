// The window: letterboxing and pointer mapping after a resize, full screen and back, and
// a scene tree presented frame by frame with a capture after the frame is drawn.

#include <SDL.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/core/scheduler.h"
#include "engine/render/render_nodes.h"
#include "engine/render/scene_presenter.h"
#include "gl_fixture.h"

namespace kelvari {
namespace {

using testing::GlTest;
using testing::pixel_near;

// Exercises the real window through the fixture: size, scale mode, full screen, frame cap and
// presented scene frames. The tests change state on the window itself, so the teardown puts back
// the 640x360 size and the KEEP mode and cancels scheduled work before the next test. Drawing goes
// either straight from a draw list to an image, or from a scene tree through a presenter that
// reacts to each advanced frame. Pixels are then read back and compared within a tolerance.
class WindowTest : public GlTest {
 protected:
  void TearDown() override {
    SDL_SetWindowSize(window().sdl_window(), 640, 360);
    window().set_scale_mode(ScaleMode::KEEP);
    Scheduler::main().cancel_all();
  }
};

TEST_F(WindowTest, ResizedWindowLetterboxesAndMapsPointsBackToTheCanvas) {
  SDL_SetWindowSize(window().sdl_window(), 1400, 800);
  SDL_PumpEvents();
  const Vec2 size = window().drawable_size();
  // The viewport numbers below hold for exactly 1400x800, so a display that refuses the size skips
  // the test instead of failing it.
  if (size.x != 1400 || size.y != 800) GTEST_SKIP() << "the display did not resize the window";
  window().set_scale_mode(ScaleMode::INTEGER);
  // 1400/640 is about 2.19 and 800/360 about 2.22, so the whole-number scale is 2 and the picture
  // 1280x720. The spare 120 and 80 pixels are halved into bars of 60 and 40.
  EXPECT_EQ(window().canvas_viewport(), (Viewport{60, 40, 1280, 720}));
  const Vec2 centre = window().window_to_canvas({60 + 640, 40 + 360});
  EXPECT_NEAR(centre.x, 320, 1e-9);
  EXPECT_NEAR(centre.y, 180, 1e-9);
  const Vec2 corner = window().window_to_canvas({60, 40});
  EXPECT_NEAR(corner.x, 0, 1e-9);
  EXPECT_NEAR(corner.y, 0, 1e-9);

  // The canvas keeps its 640x360 pixels whatever the window size.
  DrawList list;
  Canvas c(list);
  c.draw_rect({0, 0, 1, 1}, Color{1, 0, 0, 1});
  const Image img = render(list);
  EXPECT_EQ(img.width(), 640);
  EXPECT_EQ(img.height(), 360);
  EXPECT_TRUE(pixel_near(img, 0, 0, Rgba8{255, 0, 0, 255}));
  EXPECT_TRUE(pixel_near(img, 1, 1, Rgba8{0, 0, 0, 255}));
}

TEST_F(WindowTest, FullScreenTogglesAndVsyncAndCapSettle) {
  window().set_fullscreen(true);
  EXPECT_TRUE(window().fullscreen());
  EXPECT_TRUE(SDL_GetWindowFlags(window().sdl_window()) & SDL_WINDOW_FULLSCREEN_DESKTOP);
  window().set_fullscreen(false);
  EXPECT_FALSE(SDL_GetWindowFlags(window().sdl_window()) & SDL_WINDOW_FULLSCREEN_DESKTOP);
  window().set_vsync(false);
  window().set_max_fps(1000);
  window().present();
  window().present();
  EXPECT_EQ(window().max_fps(), 1000);
  // A negative cap is stored as 0, not kept as given.
  window().set_max_fps(-5);
  EXPECT_EQ(window().max_fps(), 0);
}

TEST_F(WindowTest, PresenterDrawsTheTreeEachFrameAndCapturesAfterDrawing) {
  SceneTree tree;
  ScenePresenter presenter(tree, window());
  presenter.set_present(false);
  presenter.set_clear_color(Color{0, 0, 0, 1});
  auto* box = tree.root().add_child(std::make_unique<Drawing2D>("Box"));
  box->set_draw_callback([](Canvas& c) { c.draw_rect({0, 0, 20, 20}, Color{0, 1, 0, 1}); });
  box->set_position({100, 100});

  const std::filesystem::path png = std::filesystem::current_path() / "render_artifacts" / "presenter_capture.png";
  std::filesystem::create_directories(png.parent_path());
  // A picture left by an earlier run would let the load below succeed even if nothing was saved
  // now.
  std::filesystem::remove(png);
  bool saved = false;
  presenter.capture_next_frame(png.string(), [&](bool ok) { saved = ok; });
  tree.advance_frame(1.0 / 60.0);
  EXPECT_TRUE(saved);
  const Image from_file = Image::load(png.string());
  EXPECT_TRUE(pixel_near(from_file, 110, 110, Rgba8{0, 255, 0, 255}));

  box->set_position({300, 100});
  tree.advance_frame(1.0 / 60.0);
  const Image moved = window().capture();
  EXPECT_TRUE(pixel_near(moved, 310, 110, Rgba8{0, 255, 0, 255}));
  // The old place must show the clear colour again, which proves that each frame starts cleared
  // and is not painted over the last one.
  EXPECT_TRUE(pixel_near(moved, 110, 110, Rgba8{0, 0, 0, 255}));
}

}  // namespace
}  // namespace kelvari
