#pragma once
// The screens the window can live on, and the window's place among them:
// what the settings service needs to size, centre, full-screen and remember
// the window. The window layer implements it on SDL (render/sdl_display.h);
// tests use FakeDisplayServices (several screens, decorations, a frame cap).

#include <vector>

namespace kelvari {

struct IntPair {
  int x = 0;
  int y = 0;
  bool operator==(const IntPair&) const = default;
};

enum class WindowMode { WINDOWED, FULLSCREEN, MINIMISED, MAXIMISED };

class DisplayServices {
 public:
  virtual ~DisplayServices() = default;

  virtual int screen_count() const = 0;
  virtual int primary_screen() const = 0;
  // The screen's area less task bars and docks, in desktop coordinates.
  virtual IntPair usable_position(int screen) const = 0;
  virtual IntPair usable_size(int screen) const = 0;

  // The window: its screen, mode, inner size and inner position.
  virtual int window_screen() const = 0;
  virtual WindowMode window_mode() const = 0;
  virtual void set_window_mode(WindowMode mode) = 0;
  virtual IntPair window_size() const = 0;
  virtual void set_window_size(IntPair size) = 0;
  virtual IntPair window_position() const = 0;
  virtual void set_window_position(IntPair position) = 0;
  // Moves the window onto another screen (centred there), keeping its mode.
  virtual void move_to_screen(int screen) = 0;
  // The frame and title bar: the decorated size and position of the window.
  virtual IntPair decorated_size() const = 0;
  virtual IntPair decorated_position() const = 0;

  // Frames per second at most (0: no limit).
  virtual int max_fps() const = 0;
  virtual void set_max_fps(int fps) = 0;
};

// A scripted display for tests: screens side by side, decorations of a fixed size.
class FakeDisplayServices : public DisplayServices {
 public:
  struct Screen {
    IntPair position;
    IntPair size;
    IntPair usable_position;
    IntPair usable_size;
  };
  std::vector<Screen> screens{{{0, 0}, {1920, 1080}, {0, 0}, {1920, 1040}}};
  int primary = 0;
  int screen = 0;
  WindowMode mode = WindowMode::WINDOWED;
  IntPair size{1280, 720};
  IntPair position{0, 0};
  IntPair decoration_margin{0, 0};  // added to the inner size
  IntPair decoration_offset{0, 0};  // inner position less decorated position
  int fps_cap = 0;
  int mode_changes = 0;
  int resizes = 0;
  int moves = 0;

  int screen_count() const override { return static_cast<int>(screens.size()); }
  int primary_screen() const override { return primary; }
  IntPair usable_position(int s) const override { return valid(s) ? screens[size_t(s)].usable_position : IntPair{}; }
  IntPair usable_size(int s) const override { return valid(s) ? screens[size_t(s)].usable_size : IntPair{}; }
  int window_screen() const override { return screen; }
  WindowMode window_mode() const override { return mode; }
  void set_window_mode(WindowMode m) override {
    mode = m;
    ++mode_changes;
  }
  IntPair window_size() const override { return size; }
  void set_window_size(IntPair s) override {
    size = s;
    ++resizes;
  }
  IntPair window_position() const override { return position; }
  void set_window_position(IntPair p) override {
    position = p;
    ++moves;
    // The window belongs to the screen its top left corner lies on.
    for (int i = 0; i < screen_count(); ++i) {
      const Screen& sc = screens[size_t(i)];
      if (p.x >= sc.position.x && p.x < sc.position.x + sc.size.x && p.y >= sc.position.y &&
          p.y < sc.position.y + sc.size.y)
        screen = i;
    }
  }
  void move_to_screen(int s) override {
    if (!valid(s)) return;
    screen = s;
    ++moves;
    position = screens[size_t(s)].position;
  }
  IntPair decorated_size() const override { return {size.x + decoration_margin.x, size.y + decoration_margin.y}; }
  IntPair decorated_position() const override {
    return {position.x - decoration_offset.x, position.y - decoration_offset.y};
  }
  int max_fps() const override { return fps_cap; }
  void set_max_fps(int fps) override { fps_cap = fps; }

 private:
  bool valid(int s) const { return s >= 0 && s < screen_count(); }
};

}  // namespace kelvari
