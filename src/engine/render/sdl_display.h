/*
 * Implements the DisplayServices interface over a Window held by reference, with no SDL header
 * needed to include it.
 */
#pragma once
// The display services on SDL, for the game's window.

#include "engine/core/os/display_services.h"

namespace kelvari {

// A forward declaration is enough for a reference member, and keeps window.h out of the code that
// includes this.
class Window;

class SdlDisplayServices : public DisplayServices {
 public:
  explicit SdlDisplayServices(Window& window) : _window(window) {}

  int screen_count() const override;
  int primary_screen() const override;
  IntPair usable_position(int screen) const override;
  IntPair usable_size(int screen) const override;
  int window_screen() const override;
  WindowMode window_mode() const override;
  void set_window_mode(WindowMode mode) override;
  IntPair window_size() const override;
  void set_window_size(IntPair size) override;
  IntPair window_position() const override;
  void set_window_position(IntPair position) override;
  void move_to_screen(int screen) override;
  IntPair decorated_size() const override;
  IntPair decorated_position() const override;
  int max_fps() const override;
  void set_max_fps(int fps) override;

 private:
  // Not owned: the window must outlive this object.
  Window& _window;
};

}  // namespace kelvari
