/*
 * Shows the gui's current cursor shape as the SDL mouse pointer. Changes of shape lead to apply(),
 * which takes the pointer from a cache or has make() build it. The cache owns the pointers, so a
 * change of scale or of custom images empties it and applies again.
 */
#include "engine/ui/sdl_cursor.h"

#include <SDL_image.h>

#include <cmath>

#include "engine/core/files.h"
#include "engine/core/log.h"

namespace kelvari {

namespace {

SDL_SystemCursor system_cursor(CursorShape s) {
  switch (s) {
    case CursorShape::I_BEAM:
      return SDL_SYSTEM_CURSOR_IBEAM;
    case CursorShape::POINTING_HAND:
      return SDL_SYSTEM_CURSOR_HAND;
    case CursorShape::CROSS:
      return SDL_SYSTEM_CURSOR_CROSSHAIR;
    case CursorShape::WAIT:
      return SDL_SYSTEM_CURSOR_WAIT;
    case CursorShape::BUSY:
      return SDL_SYSTEM_CURSOR_WAITARROW;
    case CursorShape::DRAG:
    case CursorShape::CAN_DROP:
    case CursorShape::MOVE:
      return SDL_SYSTEM_CURSOR_SIZEALL;
    case CursorShape::FORBIDDEN:
      return SDL_SYSTEM_CURSOR_NO;
    // Shapes without a counterpart here get the arrow.
    default:
      return SDL_SYSTEM_CURSOR_ARROW;
  }
}

}  // namespace

SdlCursor::SdlCursor(Gui& gui) : _gui(gui) {
  _connections += _gui.cursor_shape_changed.connect([this](CursorShape) { apply(); });
  _connections += _gui.cursor_changed.connect([this] {
    clear_cache();
    apply();
  });
  // Picks up the shape already in force, for which no signal will come.
  apply();
}

SdlCursor::~SdlCursor() {
  // The default pointer goes in first, so that no cached one is in use when it is freed.
  if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_SetCursor(SDL_GetDefaultCursor());
  clear_cache();
}

void SdlCursor::set_scale(double scale) {
  // Zero or a negative scale counts as 1. The scale affects custom images and their hotspots, not
  // system pointers.
  _scale = scale > 0 ? scale : 1.0;
  clear_cache();
  apply();
}

void SdlCursor::clear_cache() {
  for (auto& [shape, c] : _cache)
    if (c) SDL_FreeCursor(c);
  _cache.clear();
  // Pointed into the cache, so it must go with it.
  _current = nullptr;
}

SDL_Cursor* SdlCursor::make(CursorShape shape) {
  if (const CustomCursor* custom = _gui.custom_cursor(shape)) {
    const fs::path path = fs::path(custom->image).is_absolute() ? fs::path(custom->image) : content_path(custom->image);
    if (SDL_Surface* image = IMG_Load(path.c_str())) {
      SDL_Surface* use = image;
      if (_scale != 1.0) {
        // At a scale of 1.5 an image 33 wide becomes 50, and the hotspot is scaled alike to stay
        // on the same spot. The floor of 1 avoids an empty surface.
        const int w = std::max(1, static_cast<int>(std::lround(image->w * _scale)));
        const int h = std::max(1, static_cast<int>(std::lround(image->h * _scale)));
        use = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
        if (use) SDL_BlitScaled(image, nullptr, use, nullptr);
      }
      SDL_Cursor* c = use ? SDL_CreateColorCursor(use, static_cast<int>(std::lround(custom->hotspot.x * _scale)),
                                                  static_cast<int>(std::lround(custom->hotspot.y * _scale)))
                          : nullptr;
      // Without scaling both names mean one surface, which must be freed once.
      if (use && use != image) SDL_FreeSurface(use);
      SDL_FreeSurface(image);
      if (c) return c;
    }
    // Any failure above ends here and falls back to the system pointer for the shape.
    log_warning("Cursor", "cannot make a pointer from '" + custom->image + "': " + SDL_GetError());
  }
  return SDL_CreateSystemCursor(system_cursor(shape));
}

void SdlCursor::apply() {
  if (!SDL_WasInit(SDL_INIT_VIDEO)) return;
  const CursorShape shape = _gui.cursor_shape();
  auto it = _cache.find(shape);
  // The fallback is cached as well, so a bad image is not loaded again until the cache is cleared.
  if (it == _cache.end()) it = _cache.emplace(shape, make(shape)).first;
  _current = it->second;
  if (_current) SDL_SetCursor(_current);
  SDL_ShowCursor(_gui.cursor_visible() ? SDL_ENABLE : SDL_DISABLE);
}

}  // namespace kelvari
