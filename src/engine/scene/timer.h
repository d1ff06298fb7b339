#pragma once
// A timer node: counts down `wait_time` while it can process (so it pauses
// with its subtree), in game time unless it ignores the time scale, and emits
// `timeout` at zero; a repeating timer starts over, carrying the overshoot.

#include <cstdint>

#include "engine/core/signal.h"
#include "engine/scene/node.h"

namespace kelvari {

class Timer : public Node {
  KELVARI_NODE(Timer, Node)

 public:
  double wait_time() const { return _wait_time; }
  void set_wait_time(double seconds) { _wait_time = seconds; }
  bool one_shot() const { return _one_shot; }
  void set_one_shot(bool on) { _one_shot = on; }
  bool autostart() const { return _autostart; }
  void set_autostart(bool on) { _autostart = on; }
  bool ignore_time_scale() const { return _ignore_time_scale; }
  void set_ignore_time_scale(bool on) { _ignore_time_scale = on; }
  bool paused() const { return _paused; }
  void set_paused(bool on) { _paused = on; }

  // Starts (or restarts) with `seconds`, or with wait_time when not positive.
  void start(double seconds = -1.0);
  void stop();
  bool is_stopped() const { return !_running; }
  double time_left() const { return _running ? _left : 0.0; }

  Signal<> timeout;

 protected:
  void on_ready() override;
  void internal_process(double delta) override;
  bool has_internal_process() const override { return true; }

 private:
  double _wait_time = 1.0;
  double _left = 0.0;
  uint64_t _started_frame = 0;
  bool _one_shot = false;
  bool _autostart = false;
  bool _ignore_time_scale = false;
  bool _paused = false;
  bool _running = false;
};

}  // namespace kelvari
