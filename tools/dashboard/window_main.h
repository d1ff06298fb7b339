#pragma once
// The dashboard's window on SDL2 and OpenGL 3.3, and pictures of it: one
// frame of a tab, or a tab's chart alone, read back into an image.

#include <functional>
#include <string>

#include "dashboard/window.h"
#include "engine/render/image.h"

namespace kelvari::dashboard {

struct WindowOptions {
  int width = 1280, height = 720;
  bool hidden = false;
};

// A GUI context on a window of its own; the frame loop and the pictures.
class DashboardWindow {
 public:
  explicit DashboardWindow(WindowOptions options);
  ~DashboardWindow();
  DashboardWindow(const DashboardWindow&) = delete;
  DashboardWindow& operator=(const DashboardWindow&) = delete;

  bool ok() const { return _ok; }
  const std::string& error() const { return _error; }
  DashboardFonts fonts() const { return _fonts; }

  // Handles the window's events and draws one frame; false once it closes.
  bool frame(const std::function<void()>& draw);
  // Draws `draw` for a few frames (so layouts settle) and reads the last back.
  Image capture(const std::function<void()>& draw, int frames = 3);

 private:
  bool _ok = false;
  std::string _error;
  void* _window = nullptr;   // SDL_Window
  void* _context = nullptr;  // SDL_GLContext
  DashboardFonts _fonts;
  WindowOptions _options;
};

}  // namespace kelvari::dashboard
