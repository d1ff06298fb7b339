/*
 * Puts the ImGui interface on an SDL2 window with an OpenGL 3.3 core context and reads drawn
 * frames back as images. The constructor stops at its first failure with a message in `_error`,
 * and `_ok` turns true only after the last step. Both frame and capture use the GUI context and
 * `_window` unchecked, so callers must see ok() first. Each starts the renderer, platform and GUI
 * frames in that order, runs the caller's draw, then renders the result.
 */
#include "dashboard/window_main.h"

#include <SDL.h>
#include <epoxy/gl.h>
#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_sdl.h>

namespace kelvari::dashboard {

namespace {
constexpr float FONT_PX = 13.0f;
}

DashboardWindow::DashboardWindow(WindowOptions options) : _options(options) {
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    _error = SDL_GetError();
    return;
  }
  // SDL reads these attributes when it creates the window and context, so they must be set before
  // either.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  if (options.hidden) flags |= SDL_WINDOW_HIDDEN;
  SDL_Window* window = SDL_CreateWindow("Kelvari Marquell balance dashboard", SDL_WINDOWPOS_CENTERED,
                                        SDL_WINDOWPOS_CENTERED, options.width, options.height, flags);
  if (!window) {
    _error = SDL_GetError();
    return;
  }
  SDL_GLContext context = SDL_GL_CreateContext(window);
  if (!context) {
    _error = SDL_GetError();
    SDL_DestroyWindow(window);
    return;
  }
  // Stored only once both exist: the failure path above destroys its own window, and the
  // destructor then finds null.
  _window = window;
  _context = context;
  SDL_GL_MakeCurrent(window, context);
  SDL_GL_SetSwapInterval(1);
  IMGUI_CHECKVERSION();
  ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;  // nothing of the developer's layout is written
  io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
  apply_dashboard_style(ImGui::GetStyle());
  _fonts = load_dashboard_fonts(io, FONT_PX);
  ImGui_ImplSDL2_InitForOpenGL(window, context);
  ImGui_ImplOpenGL3_Init("#version 330");
  _ok = true;
}

DashboardWindow::~DashboardWindow() {
  // The backends release GL objects, so they shut down while the GL context still lives.
  if (_ok) {
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplSDL2_Shutdown();
    ImGui::DestroyContext();
  }
  if (_context) SDL_GL_DeleteContext(static_cast<SDL_GLContext>(_context));
  if (_window) SDL_DestroyWindow(static_cast<SDL_Window*>(_window));
  SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
}

bool DashboardWindow::frame(const std::function<void()>& draw) {
  bool open = true;
  SDL_Event event;
  // A close request doesn't cut the frame short: the queue is drained, the frame is drawn, and
  // only then does the caller get false.
  while (SDL_PollEvent(&event)) {
    ImGui_ImplSDL2_ProcessEvent(&event);
    if (event.type == SDL_QUIT) open = false;
    if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE) open = false;
  }
  ImGui_ImplOpenGL3_NewFrame();
  ImGui_ImplSDL2_NewFrame();
  ImGui::NewFrame();
  draw();
  ImGui::Render();
  const ImGuiIO& io = ImGui::GetIO();
  // DisplaySize is in window units, the viewport in pixels: 1280 by 720 at a scale of 2 gives 2560
  // by 1440.
  glViewport(0, 0, static_cast<int>(io.DisplaySize.x * io.DisplayFramebufferScale.x),
             static_cast<int>(io.DisplaySize.y * io.DisplayFramebufferScale.y));
  glClearColor(0.07f, 0.07f, 0.09f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
  SDL_GL_SwapWindow(static_cast<SDL_Window*>(_window));
  return open;
}

// With the default of 3, `draw` runs four times and the fourth is the picture.
Image DashboardWindow::capture(const std::function<void()>& draw, int frames) {
  for (int i = 0; i < frames; ++i) frame(draw);
  // Draw once more without swapping, so the back buffer holds this frame.
  ImGui_ImplOpenGL3_NewFrame();
  ImGui_ImplSDL2_NewFrame();
  ImGui::NewFrame();
  draw();
  ImGui::Render();
  int w = 0, h = 0;
  SDL_GL_GetDrawableSize(static_cast<SDL_Window*>(_window), &w, &h);
  glViewport(0, 0, w, h);
  glClearColor(0.07f, 0.07f, 0.09f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
  glFinish();
  Image image(w, h);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  // Read before the swap, which leaves the back buffer undefined. GL returns the bottom row first,
  // hence the flip.
  glReadBuffer(GL_BACK);
  glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, image.bytes());
  image.flip_vertical();
  SDL_GL_SwapWindow(static_cast<SDL_Window*>(_window));
  return image;
}

}  // namespace kelvari::dashboard
