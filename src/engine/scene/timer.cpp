#include "engine/scene/timer.h"

#include "engine/scene/scene_tree.h"

namespace kelvari {

const NodeClass& Timer::static_class() {
  static const NodeClass cls = NodeClass::define<Timer>("Timer", [](NodeClass& c) {
    c.property<Timer>("wait_time", &Timer::wait_time, &Timer::set_wait_time);
    c.property<Timer>("one_shot", &Timer::one_shot, &Timer::set_one_shot);
    c.property<Timer>("autostart", &Timer::autostart, &Timer::set_autostart);
    c.property<Timer>("ignore_time_scale", &Timer::ignore_time_scale, &Timer::set_ignore_time_scale);
    c.property<Timer>("paused", &Timer::paused, &Timer::set_paused);
    c.method("start", [](Node& n, const Dict& args) {
      static_cast<Timer&>(n).start(args.empty() ? -1.0 : to_real(args[0], -1.0));
    });
    c.method<Timer>("stop", &Timer::stop);
  });
  return cls;
}

void Timer::start(double seconds) {
  if (seconds > 0) wait_time_ = seconds;
  left_ = wait_time_;
  running_ = true;
  started_frame_ = tree() ? tree()->frame() : 0;
}

void Timer::stop() {
  running_ = false;
  left_ = 0.0;
}

void Timer::on_ready() {
  if (autostart_ && !running_) start();
}

void Timer::internal_process(double delta) {
  if (!running_ || paused_) return;
  // Started during this frame: it counts from the next one, whatever the pass order.
  if (started_frame_ == tree()->frame()) return;
  if (ignore_time_scale_) delta = tree()->process_delta(Clock::Real);
  left_ -= delta;
  if (left_ > 1e-9) return;
  if (one_shot_) {
    running_ = false;
    left_ = 0.0;
  } else {
    // Keep the overshoot so a repeating timer does not drift; fire at most once a frame.
    left_ += wait_time_;
    if (left_ <= 1e-9) left_ = wait_time_;
  }
  timeout.emit();
}

}  // namespace kelvari
