/*
 * Answers display and window requests by calling SDL on the handle that the game's Window holds,
 * fetched afresh in each call that needs it and checked for null. Fullscreen and the frame rate
 * limit go through Window itself, while the other modes, size and position are set directly in
 * SDL.
 */
#include "engine/render/sdl_display.h"

#include <SDL.h>

#include <algorithm>

#include "engine/render/window.h"

namespace kelvari {

// SDL reports failure as a negative number; as 0 it makes loops over the screens run no times.
int SdlDisplayServices::screen_count() const { return std::max(0, SDL_GetNumVideoDisplays()); }

// SDL has no notion of a primary display beyond the one at the desktop's origin.
int SdlDisplayServices::primary_screen() const {
  for (int i = 0; i < screen_count(); ++i) {
    SDL_Rect r;
    if (SDL_GetDisplayBounds(i, &r) == 0 && r.x == 0 && r.y == 0) return i;
  }
  return 0;
}

IntPair SdlDisplayServices::usable_position(int screen) const {
  SDL_Rect r{};
  if (SDL_GetDisplayUsableBounds(screen, &r) != 0) return {};
  return {r.x, r.y};
}

IntPair SdlDisplayServices::usable_size(int screen) const {
  SDL_Rect r{};
  if (SDL_GetDisplayUsableBounds(screen, &r) != 0) return {};
  return {r.w, r.h};
}

int SdlDisplayServices::window_screen() const {
  SDL_Window* w = _window.sdl_window();
  return w ? std::max(0, SDL_GetWindowDisplayIndex(w)) : 0;
}

WindowMode SdlDisplayServices::window_mode() const {
  SDL_Window* w = _window.sdl_window();
  if (!w) return WindowMode::WINDOWED;
  const Uint32 flags = SDL_GetWindowFlags(w);
  // Fullscreen is tested first, so a minimised fullscreen window still reports FULLSCREEN. SDL's
  // desktop fullscreen flag includes this bit, so both kinds match.
  if (flags & SDL_WINDOW_FULLSCREEN) return WindowMode::FULLSCREEN;
  if (flags & SDL_WINDOW_MINIMIZED) return WindowMode::MINIMISED;
  if (flags & SDL_WINDOW_MAXIMIZED) return WindowMode::MAXIMISED;
  return WindowMode::WINDOWED;
}

void SdlDisplayServices::set_window_mode(WindowMode mode) {
  SDL_Window* w = _window.sdl_window();
  if (!w) return;
  switch (mode) {
    case WindowMode::FULLSCREEN:
      _window.set_fullscreen(true);
      break;
    case WindowMode::WINDOWED:
      // Fullscreen is left before restoring, which then undoes a minimised or maximised state.
      _window.set_fullscreen(false);
      SDL_RestoreWindow(w);
      break;
    case WindowMode::MINIMISED:
      SDL_MinimizeWindow(w);
      break;
    case WindowMode::MAXIMISED:
      _window.set_fullscreen(false);
      SDL_MaximizeWindow(w);
      break;
  }
}

IntPair SdlDisplayServices::window_size() const {
  const Vec2 s = _window.window_size();
  return {static_cast<int>(s.x), static_cast<int>(s.y)};
}

void SdlDisplayServices::set_window_size(IntPair size) {
  if (SDL_Window* w = _window.sdl_window()) SDL_SetWindowSize(w, size.x, size.y);
}

IntPair SdlDisplayServices::window_position() const {
  int x = 0, y = 0;
  if (SDL_Window* w = _window.sdl_window()) SDL_GetWindowPosition(w, &x, &y);
  return {x, y};
}

void SdlDisplayServices::set_window_position(IntPair position) {
  if (SDL_Window* w = _window.sdl_window()) SDL_SetWindowPosition(w, position.x, position.y);
}

void SdlDisplayServices::move_to_screen(int screen) {
  SDL_Window* w = _window.sdl_window();
  if (!w || screen < 0 || screen >= screen_count()) return;
  // The macro packs the display index into a special coordinate, so the same value centres the
  // window on that screen in both x and y.
  const int c = static_cast<int>(SDL_WINDOWPOS_CENTERED_DISPLAY(static_cast<unsigned>(screen)));
  SDL_SetWindowPosition(w, c, c);
}

IntPair SdlDisplayServices::decorated_size() const {
  IntPair s = window_size();
  int top = 0, left = 0, bottom = 0, right = 0;
  if (SDL_Window* w = _window.sdl_window()) SDL_GetWindowBordersSize(w, &top, &left, &bottom, &right);
  // An 800x600 window with borders of 1 left, right and bottom and 30 on top gives 802x631.
  return {s.x + left + right, s.y + top + bottom};
}

IntPair SdlDisplayServices::decorated_position() const {
  IntPair p = window_position();
  int top = 0, left = 0;
  if (SDL_Window* w = _window.sdl_window()) SDL_GetWindowBordersSize(w, &top, &left, nullptr, nullptr);
  // SDL's position is that of the client area, so the frame starts further up and left: (100, 100)
  // with those borders gives (99, 70).
  return {p.x - left, p.y - top};
}

int SdlDisplayServices::max_fps() const { return _window.max_fps(); }

void SdlDisplayServices::set_max_fps(int fps) { _window.set_max_fps(fps); }

}  // namespace kelvari
