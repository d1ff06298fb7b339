/*
 * Opens a hidden window for the picture suites, draws a node tree into it and reads the pixels
 * back. Each shot builds a fresh draw list, draws it and captures at once, so the caller must have
 * stepped the tree first.
 */
#include "game/presentation/picture_window.h"

#include <gtest/gtest.h>

#include "engine/core/translation.h"
#include "engine/render/scene_renderer.h"
#include "support/screens/screen_kit.h"

namespace kelvari::presentationtest {

std::unique_ptr<Window> open_picture_window(int width, int height, ScaleMode scale) {
  auto window = std::make_unique<Window>();
  WindowOptions options;
  options.hidden = true;
  options.vsync = false;
  options.width = width;
  options.height = height;
  options.scale = scale;
  if (!window->open(options)) window.reset();
  return window;
}

Image capture_shot(Window& window, Node& root, Rgba8 background, const std::string& name, PictureSheet& sheet) {
  DrawList list;
  SceneRenderer::draw(root, list, 0.0);
  // Bytes become fractions, so a red of 14 goes in as about 0.055; the alpha of `background` is
  // not used.
  window.draw(list, Color{background.r / 255.0, background.g / 255.0, background.b / 255.0, 1});
  Image image = window.capture();
  sheet.emplace_back(name, image);
  return image;
}

void use_locale(const std::string& locale) {
  Translation::instance().load();
  Translation::instance().set_locale(locale);
}

Image probe_shot(Window& window, Node& root, Node& probed, Rgba8 background, const std::string& name,
                 PictureSheet& pages) {
  Image image = capture_shot(window, root, background, name, pages);
  // The picture is already in `pages` and these failures do not stop the test, so a faulty layout
  // still shows on the sheet.
  for (const std::string& fault : testkit::layout_faults(probed)) ADD_FAILURE() << name << ": " << fault;
  return image;
}

}  // namespace kelvari::presentationtest
