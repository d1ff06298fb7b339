#pragma once
// Shows the Gui's pointer shape with SDL: system cursors for the standard
// shapes, or the custom picture and hotspot set for a shape (the grab hand of
// drags), and hides the pointer when the Gui asks. Needs SDL's video.

#include <SDL.h>

#include <map>
#include <string>

#include "engine/core/signal.h"
#include "engine/ui/gui.h"

namespace kelvari {

class SdlCursor {
 public:
  explicit SdlCursor(Gui& gui);
  ~SdlCursor();
  SdlCursor(const SdlCursor&) = delete;
  SdlCursor& operator=(const SdlCursor&) = delete;

  // Picture pixels per screen pixel: custom pictures are scaled by it so they
  // keep their size however the window stretches the interface.
  void set_scale(double scale);
  // The cursor made for the current shape (null without video).
  SDL_Cursor* current() const { return _current; }

 private:
  void apply();
  SDL_Cursor* make(CursorShape shape);
  void clear_cache();

  Gui& _gui;
  double _scale = 1.0;
  std::map<CursorShape, SDL_Cursor*> _cache;
  SDL_Cursor* _current = nullptr;
  ConnectionSet _connections;
};

}  // namespace kelvari
