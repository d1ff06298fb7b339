#pragma once
// A hidden 640x360 window with its GL context for the rendering tests, and helpers to
// probe the captured canvas and keep it as a PNG in the build folder.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/render/window.h"

namespace kelvari::testing {

class GlTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite();
  static void TearDownTestSuite();
  void SetUp() override;

  // Draws the list on the canvas (cleared to `clear`) and reads it back.
  Image render(const DrawList& list, const Color& clear = {0, 0, 0, 1});
  // Saves the image as "<name>.png" in the working folder (the build folder under CTest).
  static void keep(const Image& image, const std::string& name);

  static Window& window() { return *_window; }

  static std::unique_ptr<Window> _window;
};

// Exact pixel, or within `tolerance` per channel.
::testing::AssertionResult pixel_near(const Image& image, int x, int y, Rgba8 expected, int tolerance = 2);
// A solid test picture.
std::shared_ptr<Texture> solid_texture(int w, int h, Rgba8 color);

}  // namespace kelvari::testing
