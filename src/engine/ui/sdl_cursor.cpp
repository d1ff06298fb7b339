#include "engine/ui/sdl_cursor.h"

#include <SDL_image.h>

#include <cmath>

#include "engine/core/files.h"
#include "engine/core/log.h"

namespace kelvari {

namespace {

SDL_SystemCursor system_cursor(CursorShape s) {
  switch (s) {
    case CursorShape::IBeam:
      return SDL_SYSTEM_CURSOR_IBEAM;
    case CursorShape::PointingHand:
      return SDL_SYSTEM_CURSOR_HAND;
    case CursorShape::Cross:
      return SDL_SYSTEM_CURSOR_CROSSHAIR;
    case CursorShape::Wait:
      return SDL_SYSTEM_CURSOR_WAIT;
    case CursorShape::Busy:
      return SDL_SYSTEM_CURSOR_WAITARROW;
    case CursorShape::Drag:
    case CursorShape::CanDrop:
    case CursorShape::Move:
      return SDL_SYSTEM_CURSOR_SIZEALL;
    case CursorShape::Forbidden:
      return SDL_SYSTEM_CURSOR_NO;
    default:
      return SDL_SYSTEM_CURSOR_ARROW;
  }
}

}  // namespace

SdlCursor::SdlCursor(Gui& gui) : gui_(gui) {
  connections_ += gui_.cursor_shape_changed.connect([this](CursorShape) { apply(); });
  connections_ += gui_.cursor_changed.connect([this] {
    clear_cache();
    apply();
  });
  apply();
}

SdlCursor::~SdlCursor() {
  if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_SetCursor(SDL_GetDefaultCursor());
  clear_cache();
}

void SdlCursor::set_scale(double scale) {
  scale_ = scale > 0 ? scale : 1.0;
  clear_cache();
  apply();
}

void SdlCursor::clear_cache() {
  for (auto& [shape, c] : cache_)
    if (c) SDL_FreeCursor(c);
  cache_.clear();
  current_ = nullptr;
}

SDL_Cursor* SdlCursor::make(CursorShape shape) {
  if (const CustomCursor* custom = gui_.custom_cursor(shape)) {
    const fs::path path = fs::path(custom->image).is_absolute() ? fs::path(custom->image) : content_path(custom->image);
    if (SDL_Surface* image = IMG_Load(path.c_str())) {
      SDL_Surface* use = image;
      if (scale_ != 1.0) {
        const int w = std::max(1, static_cast<int>(std::lround(image->w * scale_)));
        const int h = std::max(1, static_cast<int>(std::lround(image->h * scale_)));
        use = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
        if (use) SDL_BlitScaled(image, nullptr, use, nullptr);
      }
      SDL_Cursor* c = use ? SDL_CreateColorCursor(use, static_cast<int>(std::lround(custom->hotspot.x * scale_)),
                                                  static_cast<int>(std::lround(custom->hotspot.y * scale_)))
                          : nullptr;
      if (use && use != image) SDL_FreeSurface(use);
      SDL_FreeSurface(image);
      if (c) return c;
    }
    log_warning("Cursor", "cannot make a pointer from '" + custom->image + "': " + SDL_GetError());
  }
  return SDL_CreateSystemCursor(system_cursor(shape));
}

void SdlCursor::apply() {
  if (!SDL_WasInit(SDL_INIT_VIDEO)) return;
  const CursorShape shape = gui_.cursor_shape();
  auto it = cache_.find(shape);
  if (it == cache_.end()) it = cache_.emplace(shape, make(shape)).first;
  current_ = it->second;
  if (current_) SDL_SetCursor(current_);
  SDL_ShowCursor(gui_.cursor_visible() ? SDL_ENABLE : SDL_DISABLE);
}

}  // namespace kelvari
