/*
 * Computes where a fixed-size canvas lands in a window and converts points between the two. The
 * canvas is fitted in drawable pixels first, then that rectangle is rescaled to window
 * coordinates, giving the one offset and scale that both conversion directions use. Non-positive
 * window or canvas sizes yield an empty viewport instead of a division by zero.
 */
#include "engine/core/screen_mapping.h"

#include <algorithm>
#include <cmath>

namespace kelvari {

Viewport fit_canvas(int window_w, int window_h, int canvas_w, int canvas_h, ScaleMode mode) {
  if (window_w <= 0 || window_h <= 0 || canvas_w <= 0 || canvas_h <= 0) return {};
  if (mode == ScaleMode::STRETCH) return {0, 0, window_w, window_h};
  int w = 0, h = 0;
  if (mode == ScaleMode::INTEGER) {
    // Integer division drops partial multiples: a 640 x 360 canvas in 1920 x 1000 gives min(3, 2)
    // = 2, so 1280 x 720.
    const int k = std::max(1, std::min(window_w / canvas_w, window_h / canvas_h));
    w = canvas_w * k;
    h = canvas_h * k;
    if (w > window_w || h > window_h) mode = ScaleMode::KEEP;  // window smaller than the canvas
  }
  if (mode == ScaleMode::KEEP) {
    const double k = std::min(static_cast<double>(window_w) / canvas_w, static_cast<double>(window_h) / canvas_h);
    w = std::min(window_w, static_cast<int>(std::lround(canvas_w * k)));
    h = std::min(window_h, static_cast<int>(std::lround(canvas_h * k)));
  }
  // An odd leftover pixel goes to the right or the top, as y counts from the bottom: 700 - 563 =
  // 137 leaves 68 below and 69 above.
  return {(window_w - w) / 2, (window_h - h) / 2, w, h};
}

Vec2 ScreenMapping::to_interface(Vec2 window_point) const {
  // A zero scale counts as 1, so the division below stays finite.
  const double sx = scale.x == 0 ? 1.0 : scale.x;
  const double sy = scale.y == 0 ? 1.0 : scale.y;
  return {(window_point.x - offset.x) / sx, (window_point.y - offset.y) / sy};
}

Vec2 ScreenMapping::to_window(Vec2 canvas_point) const { return offset + canvas_point * scale; }

Rect2 ScreenMapping::to_window(const Rect2& r) const { return {to_window(r.position), r.size * scale}; }

CanvasPlacement place_canvas(Vec2 window_size, Vec2 drawable_size, int canvas_w, int canvas_h, ScaleMode mode) {
  CanvasPlacement p;
  p.mapping.window_size = window_size;
  if (window_size.x <= 0 || window_size.y <= 0 || canvas_w <= 0 || canvas_h <= 0) return p;
  // A window layer that cannot tell its drawable size draws at one pixel per coordinate.
  if (drawable_size.x <= 0 || drawable_size.y <= 0) drawable_size = window_size;
  const int dw = static_cast<int>(drawable_size.x), dh = static_cast<int>(drawable_size.y);
  p.viewport = fit_canvas(dw, dh, canvas_w, canvas_h, mode);
  if (p.viewport.w <= 0 || p.viewport.h <= 0) return p;
  // GL counts rows from the bottom; the window from the top.
  const double top = dh - (p.viewport.y + p.viewport.h);
  // Window coordinates per drawable pixel: 1280 over 2560 is 0.5, so a pixel scale of 4 becomes a
  // window scale of 2.
  const Vec2 to_screen{window_size.x / drawable_size.x, window_size.y / drawable_size.y};
  p.mapping.pixel_scale = {static_cast<double>(p.viewport.w) / canvas_w, static_cast<double>(p.viewport.h) / canvas_h};
  p.mapping.offset = Vec2(p.viewport.x, top) * to_screen;
  p.mapping.scale = p.mapping.pixel_scale * to_screen;
  return p;
}

}  // namespace kelvari
