#pragma once
// What the picture suites share: a hidden window to draw in and a shot that
// draws a node tree, captures it and keeps it for the suite's contact sheet.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/render/image.h"
#include "engine/render/window.h"
#include "engine/scene/node.h"

namespace kelvari::presentationtest {

using PictureSheet = std::vector<std::pair<std::string, Image>>;

// Null where no window opens (no display).
std::unique_ptr<Window> open_picture_window(int width = 640, int height = 360, ScaleMode scale = WindowOptions{}.scale);

// Draws `root` over `background`, captures the window and adds the picture to `sheet` under `name`.
Image capture_shot(Window& window, Node& root, Rgba8 background, const std::string& name, PictureSheet& sheet);

}  // namespace kelvari::presentationtest
