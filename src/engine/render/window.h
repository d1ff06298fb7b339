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
  ScaleMode scale = ScaleMode::Keep;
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
  bool is_open() const { return window_ != nullptr; }

  SDL_Window* sdl_window() const { return window_; }
  GlRenderer& renderer() { return renderer_; }
  int canvas_width() const { return options_.canvas_width; }
  int canvas_height() const { return options_.canvas_height; }

  void set_fullscreen(bool on);
  bool fullscreen() const { return options_.fullscreen; }
  void set_vsync(bool on);
  // Frames per second at most (0: no cap); `present` waits out the rest of the frame.
  void set_max_fps(int fps) { max_fps_ = fps < 0 ? 0 : fps; }
  int max_fps() const { return max_fps_; }
  void set_scale_mode(ScaleMode mode) { options_.scale = mode; }
  ScaleMode scale_mode() const { return options_.scale; }

  // Window size in screen coordinates, and the drawable's size in pixels (larger on high-DPI).
  Vec2 window_size() const;
  Vec2 drawable_size() const;
  // Where the canvas lies in the drawable (GL pixels, origin bottom left).
  Viewport canvas_viewport() const;
  // A point of the window (screen coordinates, as mouse events give them) on the canvas.
  Vec2 window_to_canvas(Vec2 window_point) const;

  // Draws a frame: the list on the canvas (cleared to `clear`), then the canvas into the window.
  void draw(const DrawList& list, const Color& clear = {0, 0, 0, 1});
  void present();

  // What drawing the last frame's list on the canvas cost (the scaling pass not counted).
  const RenderStats& frame_stats() const { return frame_stats_; }

  // The last drawn canvas, top row first, at canvas resolution.
  Image capture() { return renderer_.capture(canvas_.get()); }
  bool save_capture(const std::string& png_path);

 private:
  WindowOptions options_;
  SDL_Window* window_ = nullptr;
  void* context_ = nullptr;
  GlRenderer renderer_;
  std::unique_ptr<RenderTarget> canvas_;
  DrawList blit_;
  RenderStats frame_stats_;
  int max_fps_ = 0;
  uint64_t last_present_ = 0;
};

}  // namespace kelvari
