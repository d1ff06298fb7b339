#include "engine/render/window.h"

#include <SDL.h>
#include <epoxy/gl.h>

#include "engine/core/log.h"

namespace kelvari {

namespace {
constexpr std::string_view kLog = "Window";
}

Window::~Window() { close(); }

bool Window::open(const WindowOptions& options) {
  if (window_) return true;
  options_ = options;
  if (!SDL_WasInit(SDL_INIT_VIDEO) && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    log_error(kLog, std::string("cannot start video: ") + SDL_GetError());
    return false;
  }
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  if (options_.hidden) flags |= SDL_WINDOW_HIDDEN;
  if (options_.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  window_ = SDL_CreateWindow(options_.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, options_.width,
                             options_.height, flags);
  if (!window_) {
    log_error(kLog, std::string("cannot open a window: ") + SDL_GetError());
    return false;
  }
  SDL_SetWindowMinimumSize(window_, options_.canvas_width, options_.canvas_height);
  context_ = SDL_GL_CreateContext(window_);
  if (!context_) {
    log_error(kLog, std::string("cannot create an OpenGL 3.3 context: ") + SDL_GetError());
    close();
    return false;
  }
  set_vsync(options_.vsync);
  if (!renderer_.init()) {
    close();
    return false;
  }
  canvas_ = RenderTarget::create(options_.canvas_width, options_.canvas_height);
  if (!canvas_) {
    close();
    return false;
  }
  log_info(kLog, std::string("OpenGL ") + reinterpret_cast<const char*>(glGetString(GL_VERSION)) + " on " +
                     reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
  return true;
}

void Window::close() {
  canvas_.reset();
  renderer_.shutdown();
  if (context_) {
    set_gl_context_alive(false);
    SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context_));
    context_ = nullptr;
  }
  if (window_) {
    SDL_DestroyWindow(window_);
    window_ = nullptr;
  }
}

void Window::set_fullscreen(bool on) {
  options_.fullscreen = on;
  if (window_) SDL_SetWindowFullscreen(window_, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
}

void Window::set_vsync(bool on) {
  options_.vsync = on;
  // Adaptive vsync first where the driver has it; some drivers refuse any change.
  if (on && SDL_GL_SetSwapInterval(-1) == 0) return;
  SDL_GL_SetSwapInterval(on ? 1 : 0);
}

Vec2 Window::window_size() const {
  int w = 0, h = 0;
  if (window_) SDL_GetWindowSize(window_, &w, &h);
  return {static_cast<double>(w), static_cast<double>(h)};
}

Vec2 Window::drawable_size() const {
  int w = 0, h = 0;
  if (window_) SDL_GL_GetDrawableSize(window_, &w, &h);
  return {static_cast<double>(w), static_cast<double>(h)};
}

Viewport Window::canvas_viewport() const {
  const Vec2 d = drawable_size();
  return fit_canvas(static_cast<int>(d.x), static_cast<int>(d.y), options_.canvas_width, options_.canvas_height,
                    options_.scale);
}

Vec2 Window::window_to_canvas(Vec2 p) const {
  const Vec2 ws = window_size();
  const Vec2 ds = drawable_size();
  if (ws.x <= 0 || ws.y <= 0) return {};
  const Vec2 px{p.x * ds.x / ws.x, p.y * ds.y / ws.y};  // screen coordinates to drawable pixels
  const Viewport vp = canvas_viewport();
  if (vp.w <= 0 || vp.h <= 0) return {};
  const double top = ds.y - (vp.y + vp.h);
  return {(px.x - vp.x) * options_.canvas_width / vp.w, (px.y - top) * options_.canvas_height / vp.h};
}

void Window::draw(const DrawList& list, const Color& clear) {
  if (!window_ || !canvas_) return;
  renderer_.render(list, canvas_.get(), {}, options_.canvas_width, options_.canvas_height, clear);
  frame_stats_ = renderer_.stats();
  const Vec2 d = drawable_size();
  renderer_.clear_screen(static_cast<int>(d.x), static_cast<int>(d.y), options_.bar_color);
  blit_.clear();
  Canvas blit(blit_);
  blit.draw_texture_rect(canvas_->texture(), {0, 0, static_cast<double>(options_.canvas_width),
                                              static_cast<double>(options_.canvas_height)});
  renderer_.render(blit_, nullptr, canvas_viewport(), options_.canvas_width, options_.canvas_height);
}

void Window::present() {
  if (!window_) return;
  SDL_GL_SwapWindow(window_);
  if (max_fps_ > 0) {
    const uint64_t freq = SDL_GetPerformanceFrequency();
    const uint64_t frame = freq / static_cast<uint64_t>(max_fps_);
    const uint64_t now = SDL_GetPerformanceCounter();
    if (last_present_ != 0 && now - last_present_ < frame) {
      const uint64_t wait_ms = (frame - (now - last_present_)) * 1000 / freq;
      if (wait_ms > 0) SDL_Delay(static_cast<Uint32>(wait_ms));
    }
  }
  last_present_ = SDL_GetPerformanceCounter();
}

bool Window::save_capture(const std::string& png_path) {
  const Image image = capture();
  return image.save_png(png_path);
}

}  // namespace kelvari
