/*
 * Moves pixels between image files and a tightly packed array through SDL surfaces, and offers
 * bounds-checked access, cropping and flipping on that array. Loading converts whatever format the
 * file had into one layout, which saving then hands back to SDL unchanged.
 */
#include "engine/render/image.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cstring>

#include "engine/core/log.h"

namespace kelvari {

// Negative sizes become 0, so Image(-3, 5) holds no pixels and is empty(). The pixel count uses
// the clamped members, which works because they are declared before _pixels.
Image::Image(int width, int height, Rgba8 fill)
    : _width(std::max(0, width)),
      _height(std::max(0, height)),
      _pixels(static_cast<size_t>(_width) * static_cast<size_t>(_height), fill) {}

Image Image::load(const std::string& path) {
  SDL_Surface* loaded = IMG_Load(path.c_str());
  if (!loaded) {
    log_warning("Image", "cannot load " + path + ": " + IMG_GetError());
    return {};
  }
  SDL_Surface* rgba = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ABGR8888, 0);
  // The conversion made its own surface, so the loaded one can go whether or not that succeeded.
  SDL_FreeSurface(loaded);
  if (!rgba) {
    log_warning("Image", "cannot convert " + path + ": " + SDL_GetError());
    return {};
  }
  Image image(rgba->w, rgba->h);
  SDL_LockSurface(rgba);
  for (int y = 0; y < rgba->h; ++y) {
    // Copied row by row because a surface's pitch may be wider than its pixels, while rows here
    // have no gap.
    std::memcpy(image.row(y), static_cast<const uint8_t*>(rgba->pixels) + y * rgba->pitch,
                static_cast<size_t>(rgba->w) * 4);
  }
  SDL_UnlockSurface(rgba);
  SDL_FreeSurface(rgba);
  return image;
}

bool Image::save_png(const std::string& path) const {
  if (empty()) {
    log_warning("Image", "nothing to save to " + path);
    return false;
  }
  // The surface borrows this image's pixels without copying them, so freeing it leaves them alone.
  // The cast is there because SDL takes a non-const pointer.
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(bytes()), _width, _height, 32,
                                                            _width * 4, SDL_PIXELFORMAT_ABGR8888);
  if (!surface) {
    log_warning("Image", "cannot save " + path + ": " + SDL_GetError());
    return false;
  }
  const bool ok = IMG_SavePNG(surface, path.c_str()) == 0;
  SDL_FreeSurface(surface);
  if (!ok) log_warning("Image", "cannot save " + path + ": " + IMG_GetError());
  return ok;
}

Rgba8 Image::pixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= _width || y >= _height) return {};
  return row(y)[x];
}

void Image::set_pixel(int x, int y, Rgba8 c) {
  if (x < 0 || y < 0 || x >= _width || y >= _height) return;
  row(y)[x] = c;
}

Image Image::sub_image(int x, int y, int w, int h) const {
  Image out(w, h);
  // Reading through pixel() lets the rectangle hang over the edge: with x = -2, the first two
  // columns come out transparent black.
  for (int j = 0; j < out.height(); ++j)
    for (int i = 0; i < out.width(); ++i) out.row(j)[i] = pixel(x + i, y + j);
  return out;
}

void Image::flip_vertical() {
  // Stops at the middle, or the rows would be swapped back. With 5 rows, 0 and 4 then 1 and 3
  // trade places, and row 2 stays.
  for (int y = 0; y < _height / 2; ++y) std::swap_ranges(row(y), row(y) + _width, row(_height - 1 - y));
}

}  // namespace kelvari
