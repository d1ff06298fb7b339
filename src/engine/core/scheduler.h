#pragma once
// The main-thread scheduler: frames, clocks and timers, and the awaitables that
// suspend a task until the next frame or for a duration. The frame loop of the
// game calls `advance_frame` once per frame; tests drive it with a simulated
// clock through `run_for`.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/core/task.h"

namespace kelvari {

// Game time follows the time scale; real time does not.
enum class Clock { GAME, REAL };

struct TimerOptions {
  Clock clock = Clock::GAME;
  bool process_always = false;  // keeps running while the game is paused
};

using TimerId = uint64_t;

class Scheduler {
 public:
  Scheduler();
  ~Scheduler();
  Scheduler(const Scheduler&) = delete;
  Scheduler& operator=(const Scheduler&) = delete;

  // The process-wide scheduler (the one the frame loop drives).
  static Scheduler& main();

  // One frame of `real_delta` seconds: advances the clocks, fires due timers
  // (earliest first), resumes tasks waiting for the next frame, then runs the
  // calls deferred during the frame, in the order they were deferred.
  void advance_frame(double real_delta);
  // The two halves of a frame, for a frame loop with work in between (the
  // scene tree processes its nodes there): the clocks, timers and frame
  // waiters first, the deferred calls at the end.
  void begin_frame(double real_delta);
  void run_deferred();
  // Test helper: `frames` equal frames spanning `seconds`.
  void run_for(double seconds, int frames);

  double time(Clock clock) const { return clock == Clock::GAME ? _game_time : _real_time; }
  uint64_t frame() const { return _frame; }
  double time_scale() const { return _time_scale; }
  void set_time_scale(double scale) { _time_scale = scale < 0 ? 0 : scale; }
  bool paused() const { return _paused; }
  void set_paused(bool paused) { _paused = paused; }

  TimerId add_timer(double seconds, TimerOptions options, std::function<void()> callback);
  bool cancel_timer(TimerId id);
  size_t pending_timers() const;
  // Real seconds until the earliest live timer is due (0 when one is due now),
  // infinity when none will fire (paused game timers count as none).
  double seconds_to_next_timer() const;
  // Tasks waiting for the next frame. With none, nothing looks at the clock
  // between timers, so a driver of simulated time may go straight to the next one.
  size_t frame_waiters() const { return _frame_waiters.size(); }
  // Runs `fn` at the end of the current (or next) frame, in FIFO order.
  void call_deferred(std::function<void()> fn);

  // Wakes every waiting task with its cancel flag set so it unwinds, and drops
  // timers and deferred calls. Used between tests and at shutdown.
  void cancel_all();
  // cancel_all, then clocks, frame count, time scale and pause back to their
  // start values: a fresh scheduler for the next test.
  void reset();

  // Used by the awaitables.
  void wait_frame(Waiter w) { _frame_waiters.push_back(w); }
  TimerId wait_timer(double seconds, TimerOptions options, Waiter w);

 private:
  struct Timer {
    TimerId id;
    double remaining;
    TimerOptions options;
    std::function<void()> callback;
    Waiter waiter;
    bool dead = false;
  };
  std::vector<Timer> _timers;
  std::vector<Waiter> _frame_waiters;
  std::vector<std::function<void()>> _deferred;
  TimerId _next_id = 1;
  uint64_t _frame = 0;
  double _game_time = 0.0;
  double _real_time = 0.0;
  double _time_scale = 1.0;
  bool _paused = false;
};

// co_await next_frame(): resumes at the next frame of the main scheduler.
struct NextFrame : CheckedAwait {
  Scheduler* scheduler = nullptr;
  bool await_ready() const noexcept { return false; }
  template <class P>
  void await_suspend(std::coroutine_handle<P> h) {
    remember(h);
    (scheduler ? *scheduler : Scheduler::main()).wait_frame(Waiter::of(h));
  }
  void await_resume() const { check_resume(); }
};
inline NextFrame next_frame(Scheduler* s = nullptr) {
  NextFrame f;
  f.scheduler = s;
  return f;
}

// co_await wait_seconds(1.5): resumes once the clock has moved on that far.
struct Sleep : CheckedAwait {
  double seconds = 0;
  TimerOptions options;
  Scheduler* scheduler = nullptr;
  bool await_ready() const noexcept { return false; }
  template <class P>
  void await_suspend(std::coroutine_handle<P> h) {
    remember(h);
    (scheduler ? *scheduler : Scheduler::main()).wait_timer(seconds, options, Waiter::of(h));
  }
  void await_resume() const { check_resume(); }
};
inline Sleep wait_seconds(double seconds, TimerOptions options = {}, Scheduler* s = nullptr) {
  Sleep w;
  w.seconds = seconds;
  w.options = options;
  w.scheduler = s;
  return w;
}

}  // namespace kelvari
