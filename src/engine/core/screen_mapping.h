#pragma once
// Where the logical canvas sits in the window. The blit that scales the canvas
// into the window, the pointer's translation into canvas coordinates, the
// placement of the platform's text-input box and the software cursor's scale
// all come from `place_canvas`, so a click lands on the control drawn under it
// whatever the scale mode, window size or pixel density.

#include "engine/core/math2d.h"

namespace kelvari {

// A rectangle of the framebuffer in pixels, origin at the bottom left (GL's own).
struct Viewport {
  int x = 0, y = 0, w = 0, h = 0;
  bool operator==(const Viewport&) const = default;
};

// How the logical canvas fills a window.
enum class ScaleMode {
  INTEGER,  // the largest whole multiple that fits, centred (pixel-exact)
  KEEP,     // the largest scale that fits, keeping the aspect ratio (bars on two sides)
  STRETCH,  // the whole window, aspect ignored
};

// The rectangle a `canvas_w` x `canvas_h` canvas takes in a drawable of `window_w` x `window_h` pixels.
Viewport fit_canvas(int window_w, int window_h, int canvas_w, int canvas_h, ScaleMode mode);

// Window point = offset + canvas point x scale, in the window's own (screen) coordinates, the ones
// mouse events carry; on a high-DPI display these are not drawable pixels.
struct ScreenMapping {
  Vec2 offset;
  Vec2 scale{1, 1};
  Vec2 window_size{640, 360};
  // Drawable pixels per canvas pixel (the software cursor draws at this size).
  Vec2 pixel_scale{1, 1};

  Vec2 to_interface(Vec2 window_point) const;
  Vec2 to_window(Vec2 canvas_point) const;
  Rect2 to_window(const Rect2& canvas_rect) const;
};

struct CanvasPlacement {
  Viewport viewport;      // where the blit draws, in drawable pixels
  ScreenMapping mapping;  // the same rectangle seen from the window's coordinates
};

// The one placement of the canvas in a window whose size in screen coordinates is `window_size` and whose
// drawable is `drawable_size` pixels (larger on high-DPI displays).
CanvasPlacement place_canvas(Vec2 window_size, Vec2 drawable_size, int canvas_w, int canvas_h, ScaleMode mode);

}  // namespace kelvari
