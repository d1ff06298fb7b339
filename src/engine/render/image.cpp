#include "engine/render/image.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cstring>

#include "engine/core/log.h"

namespace kelvari {

Image::Image(int width, int height, Rgba8 fill)
    : width_(std::max(0, width)),
      height_(std::max(0, height)),
      pixels_(static_cast<size_t>(width_) * static_cast<size_t>(height_), fill) {}

Image Image::load(const std::string& path) {
  SDL_Surface* loaded = IMG_Load(path.c_str());
  if (!loaded) {
    log_warning("Image", "cannot load " + path + ": " + IMG_GetError());
    return {};
  }
  SDL_Surface* rgba = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ABGR8888, 0);
  SDL_FreeSurface(loaded);
  if (!rgba) {
    log_warning("Image", "cannot convert " + path + ": " + SDL_GetError());
    return {};
  }
  Image image(rgba->w, rgba->h);
  SDL_LockSurface(rgba);
  for (int y = 0; y < rgba->h; ++y) {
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
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(bytes()), width_, height_, 32,
                                                            width_ * 4, SDL_PIXELFORMAT_ABGR8888);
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
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return {};
  return row(y)[x];
}

void Image::set_pixel(int x, int y, Rgba8 c) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  row(y)[x] = c;
}

Image Image::sub_image(int x, int y, int w, int h) const {
  Image out(w, h);
  for (int j = 0; j < out.height(); ++j)
    for (int i = 0; i < out.width(); ++i) out.row(j)[i] = pixel(x + i, y + j);
  return out;
}

void Image::flip_vertical() {
  for (int y = 0; y < height_ / 2; ++y) std::swap_ranges(row(y), row(y) + width_, row(height_ - 1 - y));
}

}  // namespace kelvari
