/*
 * Gives the rendering tests one hidden window that is opened once and shared by the suites built
 * on GlTest, so settings changed on it last until they are set back. A test draws a list, reads
 * the canvas back as an Image and probes its pixels.
 */
#include "gl_fixture.h"

#include <SDL.h>

#include <cstdlib>
#include <filesystem>

namespace kelvari::testing {

std::unique_ptr<Window> GlTest::_window;

void GlTest::SetUpTestSuite() {
  if (_window) return;
  _window = std::make_unique<Window>();
  WindowOptions options;
  options.hidden = true;
  options.vsync = false;
  options.width = 640;
  options.height = 360;
  // Dropping a window that failed to open leaves the pointer null, which SetUp turns into a
  // failure of each test.
  if (!_window->open(options)) _window.reset();
}

// Left empty so that the window outlives the suite and the next one can reuse it.
void GlTest::TearDownTestSuite() {}

void GlTest::SetUp() {
  ASSERT_TRUE(_window) << "no GL window: the rendering tests need a display (run them under xvfb-run)";
}

Image GlTest::render(const DrawList& list, const Color& clear) {
  _window->draw(list, clear);
  return _window->capture();
}

void GlTest::keep(const Image& image, const std::string& name) {
  const std::filesystem::path dir = std::filesystem::current_path() / "render_artifacts";
  std::filesystem::create_directories(dir);
  EXPECT_TRUE(image.save_png((dir / (name + ".png")).string()));
}

::testing::AssertionResult pixel_near(const Image& image, int x, int y, Rgba8 e, int tol) {
  const Rgba8 p = image.pixel(x, y);
  // Taking ints keeps the difference signed: 3 - 5 is -2 and passes a tolerance of 2, where bytes
  // would wrap to 254.
  auto close = [tol](int a, int b) { return std::abs(a - b) <= tol; };
  if (close(p.r, e.r) && close(p.g, e.g) && close(p.b, e.b) && close(p.a, e.a)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is (" << int(p.r) << ", " << int(p.g)
                                       << ", " << int(p.b) << ", " << int(p.a) << "), expected (" << int(e.r) << ", "
                                       << int(e.g) << ", " << int(e.b) << ", " << int(e.a) << ")";
}

std::shared_ptr<Texture> solid_texture(int w, int h, Rgba8 color) { return Texture::from_image(Image(w, h, color)); }

}  // namespace kelvari::testing
