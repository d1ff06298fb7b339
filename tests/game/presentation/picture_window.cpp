#include "game/presentation/picture_window.h"

#include "engine/render/scene_renderer.h"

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
  window.draw(list, Color{background.r / 255.0, background.g / 255.0, background.b / 255.0, 1});
  Image image = window.capture();
  sheet.emplace_back(name, image);
  return image;
}

}  // namespace kelvari::presentationtest
