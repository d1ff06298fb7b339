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
  double wait_time() const { return wait_time_; }
  void set_wait_time(double seconds) { wait_time_ = seconds; }
  bool one_shot() const { return one_shot_; }
  void set_one_shot(bool on) { one_shot_ = on; }
  bool autostart() const { return autostart_; }
  void set_autostart(bool on) { autostart_ = on; }
  bool ignore_time_scale() const { return ignore_time_scale_; }
  void set_ignore_time_scale(bool on) { ignore_time_scale_ = on; }
  bool paused() const { return paused_; }
  void set_paused(bool on) { paused_ = on; }

  // Starts (or restarts) with `seconds`, or with wait_time when not positive.
  void start(double seconds = -1.0);
  void stop();
  bool is_stopped() const { return !running_; }
  double time_left() const { return running_ ? left_ : 0.0; }

  Signal<> timeout;

 protected:
  void on_ready() override;
  void internal_process(double delta) override;
  bool has_internal_process() const override { return true; }

 private:
  double wait_time_ = 1.0;
  double left_ = 0.0;
  uint64_t started_frame_ = 0;
  bool one_shot_ = false;
  bool autostart_ = false;
  bool ignore_time_scale_ = false;
  bool paused_ = false;
  bool running_ = false;
};

}  // namespace kelvari
