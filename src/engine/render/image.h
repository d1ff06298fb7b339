#pragma once
// Pixels in main memory: RGBA, 8 bits per channel, rows top to bottom. Textures are
// uploaded from these, glyphs are rasterised into them and frame captures are read
// back into them, so tests can probe pixels without a GPU.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/color.h"  // Rgba8

namespace kelvari {

class Image {
 public:
  Image() = default;
  Image(int width, int height, Rgba8 fill = {});

  // Loads a PNG (or any format SDL2_image reads); an empty image and a logged warning on failure.
  static Image load(const std::string& path);
  // Writes a PNG; false (and a logged warning) on failure.
  bool save_png(const std::string& path) const;

  int width() const { return _width; }
  int height() const { return _height; }
  bool empty() const { return _width == 0 || _height == 0; }
  Rgba8 pixel(int x, int y) const;  // transparent black outside the image
  void set_pixel(int x, int y, Rgba8 c);
  Rgba8* row(int y) { return _pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(_width); }
  const Rgba8* row(int y) const { return _pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(_width); }
  const uint8_t* bytes() const { return reinterpret_cast<const uint8_t*>(_pixels.data()); }
  uint8_t* bytes() { return reinterpret_cast<uint8_t*>(_pixels.data()); }

  Image sub_image(int x, int y, int w, int h) const;
  void flip_vertical();

 private:
  int _width = 0;
  int _height = 0;
  std::vector<Rgba8> _pixels;
};

}  // namespace kelvari
