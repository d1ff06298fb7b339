#pragma once
// Plays a play-through script on a running host, as a player would: every
// step becomes SDL events handed to the host (mouse events at the target's
// centre in window pixels, finger events for touch, and the presses of a
// virtual SDL game controller, which reach the host through SDL's own queue).
// Waits and checks look at the live tree. Each step is logged with what it
// saw, and the frame after it is saved as a picture.
//
// The host calls `before_frame` ahead of polling its events and `frame_drawn`
// once a frame is drawn; the driver needs nothing else of it.

#include <SDL.h>

#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/play_script.h"
#include "engine/core/math2d.h"

namespace kelvari {

class Control;
class Host;

struct PlayOptions {
  PlayInput input = PlayInput::MOUSE;
  // A picture per step goes here ("03_press.png"); empty: none.
  std::filesystem::path pictures;
  // Applies a "server" step (the in-process runner owns the server); unset:
  // the step is handed to the runner through files in `control` (a binary run).
  std::function<bool(const Dict& request)> server;
  std::filesystem::path control;
};

class PlayDriver {
 public:
  PlayDriver(Host& host, PlayScript script, PlayOptions options);
  ~PlayDriver();
  PlayDriver(const PlayDriver&) = delete;
  PlayDriver& operator=(const PlayDriver&) = delete;

  void before_frame();
  void frame_drawn();

  bool finished() const { return _finished; }
  bool passed() const { return _finished && _failure.empty(); }
  const std::string& failure() const { return _failure; }
  // One line per step: "step 3/7 press NewRunButton: ok (0.42 s) ..."
  const std::vector<std::string>& log() const { return _log; }
  int current_step() const { return _step; }

  // The first shown control a target names (see play_script.h), or null.
  Control* find_target(const std::string& target) const;
  // The first shown label or button that shows `text` (a key or the words).
  Control* find_text(const std::string& text) const;

 private:
  using Clock = std::chrono::steady_clock;
  // One frame's part of a step: true once it is through.
  using Action = std::function<bool()>;

  void begin_step();
  void end_step(const std::string& outcome);
  void fail(const std::string& why);
  std::string saw() const;
  // The trinkets the live run holds; -1 without a run.
  static int held_trinkets();
  bool timed_out() const;

  // Input.
  Vec2 window_point(const Control& c) const;
  void mouse_move(Vec2 window);
  void mouse_button(Vec2 window, bool down, bool right = false);
  void finger(Vec2 window, bool down, bool motion = false);
  void key(int sdl_key, bool down);
  void pad(int sdl_button, bool down);
  void queue_pad_press(int sdl_button);
  void queue_pointer_press(const std::string& target);
  void queue_point_press(std::function<std::optional<Vec2>()> where);
  void queue_focus(const std::string& target);
  void queue_drag(const std::string& from, const std::string& to);
  bool attach_virtual_pad();

  Host& _host;
  PlayScript _script;
  PlayOptions _options;
  int _step = 0;  // index into the steps; the current one
  bool _finished = false;
  bool _in_step = false;
  std::deque<Action> _actions;
  Clock::time_point _step_began;
  std::string _failure;
  std::vector<std::string> _log;
  std::filesystem::path _picture_due;
  int _pad_moves = 0;
  int _last_nav = -1;
  Control* _last_focus = nullptr;
  int _tries_same = 0;
  // How often each control had the focus on the way to the target: a pad
  // ring's neighbours can loop, and a second visit tries the other axis.
  std::map<const Control*, int> _visits;
  SDL_Joystick* _pad = nullptr;
  int _pad_device = -1;
  int _server_requests = 0;
};

}  // namespace kelvari
