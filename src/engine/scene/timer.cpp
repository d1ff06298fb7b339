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
    c.signal<Timer>("timeout", &Timer::timeout);
  });
  return cls;
}

void Timer::start(double seconds) {
  if (seconds > 0) _wait_time = seconds;
  _left = _wait_time;
  _running = true;
  _started_frame = tree() ? tree()->frame() : 0;
}

void Timer::stop() {
  _running = false;
  _left = 0.0;
}

void Timer::on_ready() {
  if (_autostart && !_running) start();
}

void Timer::internal_process(double delta) {
  if (!_running || _paused) return;
  // Started during this frame: it counts from the next one, whatever the pass order.
  if (_started_frame == tree()->frame()) return;
  if (_ignore_time_scale) delta = tree()->process_delta(Clock::REAL);
  _left -= delta;
  if (_left > 1e-9) return;
  if (_one_shot) {
    _running = false;
    _left = 0.0;
  } else {
    // Keep the overshoot so a repeating timer does not drift; fire at most once a frame.
    _left += _wait_time;
    if (_left <= 1e-9) _left = _wait_time;
  }
  timeout.emit();
}

}  // namespace kelvari
