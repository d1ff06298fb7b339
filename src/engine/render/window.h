#pragma once
// The game window: SDL2 with an OpenGL 3.3 core context. Every frame is drawn on a
// logical canvas of 640 x 360 pixels (an offscreen target), which is then scaled into
// the window with crisp pixels: by whole multiples, or keeping the aspect with bars,
// or stretched. Full screen and windowed, vsync, a frame-rate cap and high-DPI
// drawables are handled here; frame captures read the logical canvas.

#include <cstdint>
#include <memory>
#include <string>

#include "engine/core/color.h"
#include "engine/core/math2d.h"
#include "engine/render/gl_renderer.h"

struct SDL_Window;

namespace kelvari {

struct WindowOptions {
  std::string title = "Kelvari Marquell";
  int width = 1280;
  int height = 720;
  int canvas_width = 640;
  int canvas_height = 360;
  bool fullscreen = false;
  bool vsync = true;
  bool hidden = false;  // tests draw without showing a window
  ScaleMode scale = ScaleMode::KEEP;
  Color bar_color{0, 0, 0, 1};
};

class Window {
 public:
  Window() = default;
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // Opens the window and its GL context; false, with the reason logged, on failure.
  bool open(const WindowOptions& options = {});
  void close();
  bool is_open() const { return _window != nullptr; }

  SDL_Window* sdl_window() const { return _window; }
  GlRenderer& renderer() { return _renderer; }
  int canvas_width() const { return _options.canvas_width; }
  int canvas_height() const { return _options.canvas_height; }

  void set_fullscreen(bool on);
  bool fullscreen() const { return _options.fullscreen; }
  void set_vsync(bool on);
  // Frames per second at most (0: no cap); `present` waits out the rest of the frame.
  void set_max_fps(int fps) { _max_fps = fps < 0 ? 0 : fps; }
  int max_fps() const { return _max_fps; }
  void set_scale_mode(ScaleMode mode) { _options.scale = mode; }
  ScaleMode scale_mode() const { return _options.scale; }

  // Window size in screen coordinates, and the drawable's size in pixels (larger on high-DPI).
  Vec2 window_size() const;
  Vec2 drawable_size() const;
  // Where the canvas lies: the blit's rectangle and the pointer's mapping, from one computation.
  CanvasPlacement canvas_placement() const;
  // Where the canvas lies in the drawable (GL pixels, origin bottom left).
  Viewport canvas_viewport() const { return canvas_placement().viewport; }
  // Window coordinates (as mouse events give them) to canvas coordinates and back.
  ScreenMapping screen_mapping() const { return canvas_placement().mapping; }
  // A point of the window (screen coordinates, as mouse events give them) on the canvas.
  Vec2 window_to_canvas(Vec2 window_point) const { return screen_mapping().to_interface(window_point); }

  // Draws a frame: the list on the canvas (cleared to `clear`), then the canvas into the
  // window, then `overlay` (window pixels, origin top left) over it. When the canvas lies
  // in the window at 1:1 and `clear` is opaque, the list draws straight into the window:
  // the same pixels without an offscreen pass and a full-screen blit.
  void draw(const DrawList& list, const Color& clear = {0, 0, 0, 1}, const DrawList* overlay = nullptr);
  // Off: every frame goes through the canvas target and the blit, as a reference.
  void set_direct_draw(bool on) { _direct_draw = on; }
  bool direct_draw() const { return _direct_draw; }
  // Whether the last frame was drawn straight into the window.
  bool drew_direct() const { return _drew_direct; }
  // Canvas points to drawable pixels (origin top left): where the blit puts each canvas pixel.
  Transform2D canvas_to_window() const;
  void present();

  // What drawing the last frame's list on the canvas cost (the scaling pass not counted).
  const RenderStats& frame_stats() const { return _frame_stats; }

  // The last drawn canvas, top row first, at canvas resolution, without the overlay. A
  // frame drawn straight into the window is read from it, so capture before present().
  Image capture();
  bool save_capture(const std::string& png_path);

 private:
  WindowOptions _options;
  SDL_Window* _window = nullptr;
  void* _context = nullptr;
  GlRenderer _renderer;
  std::unique_ptr<RenderTarget> _canvas;
  DrawList _blit;
  RenderStats _frame_stats;
  bool _direct_draw = true;
  bool _drew_direct = false;
  bool _capture_from_window = false;  // the last canvas is in the back buffer, at _window_viewport
  Viewport _window_viewport;
  int _max_fps = 0;
  uint64_t _last_present = 0;
};

}  // namespace kelvari
