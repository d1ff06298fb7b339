/*
 * Opens an SDL2 window with an OpenGL 3.3 core context and puts frames on screen in two steps,
 * draw() and then present(). draw() renders the canvas list either straight into the window's back
 * buffer or into the offscreen canvas, which is then scaled into the window, and it records which
 * way it went so that capture() reads the right place. The canvas rectangle and the pointer
 * mapping come from the same canvas_placement() result, so they agree. open() has to succeed
 * before anything is drawn, and close() also cleans up after an open that failed halfway.
 */
#include "engine/render/window.h"

#include <SDL.h>
#include <epoxy/gl.h>

#include "engine/core/log.h"

namespace kelvari {

namespace {
constexpr std::string_view LOG = "Window";
}

Window::~Window() { close(); }

bool Window::open(const WindowOptions& options) {
  // An open window stays as it is: new options passed here are ignored until close() has run.
  if (_window) return true;
  _options = options;
  if (!SDL_WasInit(SDL_INIT_VIDEO) && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    log_error(LOG, std::string("cannot start video: ") + SDL_GetError());
    return false;
  }
  // SDL reads these attributes while it creates the window and the context, so they have to be set
  // before both.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  if (_options.hidden) flags |= SDL_WINDOW_HIDDEN;
  if (_options.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  _window = SDL_CreateWindow(_options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, _options.width,
                             _options.height, flags);
  if (!_window) {
    log_error(LOG, std::string("cannot open a window: ") + SDL_GetError());
    return false;
  }
  SDL_SetWindowMinimumSize(_window, _options.canvas_width, _options.canvas_height);
  _context = SDL_GL_CreateContext(_window);
  if (!_context) {
    log_error(LOG, std::string("cannot create an OpenGL 3.3 context: ") + SDL_GetError());
    // close() tests the context and the window separately, so it can release just the part that
    // exists at this point.
    close();
    return false;
  }
  set_vsync(_options.vsync);
  if (!_renderer.init()) {
    close();
    return false;
  }
  _canvas = RenderTarget::create(_options.canvas_width, _options.canvas_height);
  if (!_canvas) {
    close();
    return false;
  }
  log_info(LOG, std::string("OpenGL ") + reinterpret_cast<const char*>(glGetString(GL_VERSION)) + " on " +
                    reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
  return true;
}

void Window::close() {
  // The canvas and the renderer go first, while the context that holds their GL objects still
  // exists. The alive flag drops before the context is deleted, so that textures freed later make
  // no GL calls.
  _canvas.reset();
  _renderer.shutdown();
  if (_context) {
    set_gl_context_alive(false);
    SDL_GL_DeleteContext(static_cast<SDL_GLContext>(_context));
    _context = nullptr;
  }
  if (_window) {
    SDL_DestroyWindow(_window);
    _window = nullptr;
  }
}

void Window::set_fullscreen(bool on) {
  _options.fullscreen = on;
  if (_window) SDL_SetWindowFullscreen(_window, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
}

void Window::set_vsync(bool on) {
  _options.vsync = on;
  // Adaptive vsync first where the driver has it; some drivers refuse any change.
  if (on && SDL_GL_SetSwapInterval(-1) == 0) return;
  // Reached with vsync off, or when the adaptive interval was refused. The result is not checked,
  // so a driver that refuses this too keeps its own setting.
  SDL_GL_SetSwapInterval(on ? 1 : 0);
}

Vec2 Window::window_size() const {
  int w = 0, h = 0;
  if (_window) SDL_GetWindowSize(_window, &w, &h);
  return {static_cast<double>(w), static_cast<double>(h)};
}

Vec2 Window::drawable_size() const {
  int w = 0, h = 0;
  if (_window) SDL_GL_GetDrawableSize(_window, &w, &h);
  return {static_cast<double>(w), static_cast<double>(h)};
}

CanvasPlacement Window::canvas_placement() const {
  return place_canvas(window_size(), drawable_size(), _options.canvas_width, _options.canvas_height, _options.scale);
}

Transform2D Window::canvas_to_window() const {
  const Viewport v = canvas_viewport();
  const Vec2 d = drawable_size();
  // With a 640 x 360 canvas shown in a viewport of 1920 x 1080 at y 60, both scales are 3. In a
  // drawable 1201 pixels high the top offset is 1201 - (60 + 1080) = 61.
  const double sx = _options.canvas_width > 0 ? v.w / static_cast<double>(_options.canvas_width) : 1.0;
  const double sy = _options.canvas_height > 0 ? v.h / static_cast<double>(_options.canvas_height) : 1.0;
  // The viewport counts rows from the bottom; the overlay, like the canvas, from the top.
  return {{sx, 0}, {0, sy}, {static_cast<double>(v.x), d.y - (v.y + v.h)}};
}

void Window::draw(const DrawList& list, const Color& clear, const DrawList* overlay) {
  if (!_window || !_canvas) return;
  const Vec2 d = drawable_size();
  const int dw = static_cast<int>(d.x), dh = static_cast<int>(d.y);
  const Viewport viewport = canvas_viewport();
  const bool one_to_one = viewport.w == _options.canvas_width && viewport.h == _options.canvas_height;
  // A see-through clear would show the bars through the canvas on the blit path.
  const bool direct = _direct_draw && one_to_one && clear.a >= 1.0;
  const bool has_overlay = overlay && !overlay->batches.empty();
  _drew_direct = direct;
  if (direct) {
    // Bars exist only where the viewport leaves part of the drawable uncovered: a 640 x 360 canvas
    // in a 640 x 400 drawable leaves 40 rows.
    if (dw != viewport.w || dh != viewport.h) _renderer.clear_screen(dw, dh, _options.bar_color);
    _renderer.render(list, nullptr, viewport, _options.canvas_width, _options.canvas_height, clear);
    // Copied before the overlay goes through the same renderer, so that the figures cover the
    // game's list alone.
    _frame_stats = _renderer.stats();
    // With an overlay the back buffer no longer shows the game alone, so capture() reads the copy
    // made below instead.
    _capture_from_window = !has_overlay;
    _window_viewport = viewport;
    if (has_overlay) {
      // Captures show the game alone: keep the canvas before the overlay covers it. The
      // window counts rows from the bottom, the canvas target from the top.
      glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
      glBindFramebuffer(GL_DRAW_FRAMEBUFFER, _canvas->framebuffer());
      glBlitFramebuffer(viewport.x, viewport.y, viewport.x + viewport.w, viewport.y + viewport.h, 0, viewport.h,
                        viewport.w, 0, GL_COLOR_BUFFER_BIT, GL_NEAREST);
      glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }
  } else {
    _renderer.render(list, _canvas.get(), {}, _options.canvas_width, _options.canvas_height, clear);
    _frame_stats = _renderer.stats();
    _capture_from_window = false;
    // Over an opaque clear every pixel stays opaque (mixing keeps alpha at one, additive
    // light keeps the target's), so the blit, the largest draw of a stretched frame,
    // needs no blending.
    _canvas->texture()->set_gpu_opaque(clear.a >= 1.0);
    // The bars have to be cleared before the canvas is drawn, since this clear covers the whole
    // drawable.
    _renderer.clear_screen(dw, dh, _options.bar_color);
    _blit.clear();
    Canvas blit(_blit);
    blit.draw_texture_rect(_canvas->texture(), {0, 0, static_cast<double>(_options.canvas_width),
                                                static_cast<double>(_options.canvas_height)});
    // The list uses canvas coordinates and the viewport does the scaling, so one quad of canvas
    // size fills the target rectangle in every scale mode.
    _renderer.render(_blit, nullptr, viewport, _options.canvas_width, _options.canvas_height);
  }
  if (has_overlay) _renderer.render(*overlay, nullptr, {0, 0, dw, dh}, dw, dh);
}

Image Window::capture() {
  // The back buffer is undefined after a swap, which is why a directly drawn frame has to be
  // captured before present().
  if (_capture_from_window) return _renderer.capture(nullptr, _window_viewport);
  return _renderer.capture(_canvas.get());
}

void Window::present() {
  if (!_window) return;
  SDL_GL_SwapWindow(_window);
  if (_max_fps > 0) {
    const uint64_t freq = SDL_GetPerformanceFrequency();
    const uint64_t frame = freq / static_cast<uint64_t>(_max_fps);
    const uint64_t now = SDL_GetPerformanceCounter();
    if (_last_present != 0 && now - _last_present < frame) {
      // Whole milliseconds, rounded down. With a 10,000,000 Hz counter and a cap of 60, a frame is
      // 166,666 ticks; after 100,000 of them the remaining 66,666 give a wait of 6 ms.
      const uint64_t wait_ms = (frame - (now - _last_present)) * 1000 / freq;
      if (wait_ms > 0) SDL_Delay(static_cast<Uint32>(wait_ms));
    }
  }
  // Read again after the delay, so the next frame is measured from the end of this wait.
  _last_present = SDL_GetPerformanceCounter();
}

bool Window::save_capture(const std::string& png_path) {
  const Image image = capture();
  return image.save_png(png_path);
}

}  // namespace kelvari
