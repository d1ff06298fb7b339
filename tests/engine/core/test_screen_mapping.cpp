// The canvas placement serves the blit and the pointer alike: a window point
// must land on the canvas pixel the blit drew there, in every scale mode and on
// high-DPI drawables.

#include <gtest/gtest.h>

#include "engine/core/screen_mapping.h"

namespace kelvari {
namespace {

struct PlacementCase {
  const char* name;
  Vec2 window;
  Vec2 drawable;
  ScaleMode mode;
  Viewport viewport;     // drawable pixels, bottom-left origin
  Vec2 window_point;     // a pointer position in window coordinates
  Vec2 expected_canvas;  // where it lands on the 640x360 canvas
};

TEST(PlaceCanvas, PointerLandsWhereTheBlitDrew) {
  const PlacementCase cases[] = {
      {"integer_720p", {1280, 720}, {1280, 720}, ScaleMode::INTEGER, {0, 0, 1280, 720}, {640, 360}, {320, 180}},
      {"integer_1080p", {1920, 1080}, {1920, 1080}, ScaleMode::INTEGER, {0, 0, 1920, 1080}, {3, 3}, {1, 1}},
      // 16:10 with whole multiples: bars of 80 above and below.
      {"integer_1600p", {2560, 1600}, {2560, 1600}, ScaleMode::INTEGER, {0, 80, 2560, 1440}, {4, 84}, {1, 1}},
      // A window between multiples: the canvas stays at 2x, centred with bars on all four sides.
      {"integer_between", {1400, 800}, {1400, 800}, ScaleMode::INTEGER, {60, 40, 1280, 720}, {60, 40}, {0, 0}},
      {"keep_1600p", {2560, 1600}, {2560, 1600}, ScaleMode::KEEP, {0, 80, 2560, 1440}, {1280, 800}, {320, 180}},
      // Stretch fills the window: the two axes scale apart (aspect-keeping maps would miss here).
      {"stretch_1600p", {2560, 1600}, {2560, 1600}, ScaleMode::STRETCH, {0, 0, 2560, 1600}, {0, 1600}, {0, 360}},
      {"stretch_odd", {1000, 500}, {1000, 500}, ScaleMode::STRETCH, {0, 0, 1000, 500}, {250, 125}, {160, 90}},
      // A 2x drawable: the window reports half the pixels the blit draws into.
      {"hidpi_keep", {1280, 720}, {2560, 1440}, ScaleMode::KEEP, {0, 0, 2560, 1440}, {640, 360}, {320, 180}},
      {"hidpi_integer_1600p", {1280, 800}, {2560, 1600}, ScaleMode::INTEGER, {0, 80, 2560, 1440}, {2, 42}, {1, 1}},
      {"hidpi_stretch", {1280, 800}, {2560, 1600}, ScaleMode::STRETCH, {0, 0, 2560, 1600}, {1280, 800}, {640, 360}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const CanvasPlacement p = place_canvas(c.window, c.drawable, 640, 360, c.mode);
    EXPECT_EQ(p.viewport, c.viewport);
    const Vec2 got = p.mapping.to_interface(c.window_point);
    EXPECT_NEAR(got.x, c.expected_canvas.x, 1e-9);
    EXPECT_NEAR(got.y, c.expected_canvas.y, 1e-9);
    // And back: the text-input box and the cursor go the other way.
    const Vec2 back = p.mapping.to_window(c.expected_canvas);
    EXPECT_NEAR(back.x, c.window_point.x, 1e-9);
    EXPECT_NEAR(back.y, c.window_point.y, 1e-9);
  }
}

TEST(PlaceCanvas, PixelScaleIsInDrawablePixels) {
  const CanvasPlacement p = place_canvas({1280, 720}, {2560, 1440}, 640, 360, ScaleMode::INTEGER);
  EXPECT_EQ(p.mapping.pixel_scale, Vec2(4, 4));
  EXPECT_EQ(p.mapping.scale, Vec2(2, 2));
}

TEST(PlaceCanvas, DegenerateWindowsGiveAnIdentityMapping) {
  const CanvasPlacement none = place_canvas({0, 0}, {0, 0}, 640, 360, ScaleMode::KEEP);
  EXPECT_EQ(none.viewport, Viewport{});
  EXPECT_EQ(none.mapping.to_interface({10, 20}), Vec2(10, 20));
  // A window layer that reports no drawable draws one pixel per coordinate.
  const CanvasPlacement no_drawable = place_canvas({1280, 720}, {0, 0}, 640, 360, ScaleMode::KEEP);
  EXPECT_EQ(no_drawable.viewport, (Viewport{0, 0, 1280, 720}));
}

}  // namespace
}  // namespace kelvari
