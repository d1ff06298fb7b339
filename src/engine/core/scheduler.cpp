#include "engine/core/scheduler.h"

#include <algorithm>
#include <limits>
#include <string>

#include "engine/core/log.h"

namespace kelvari {

namespace detail {
void report_task_error(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    log_error("Task", std::string("unhandled error in a detached task: ") + e.what());
  } catch (...) {
    log_error("Task", "unhandled error in a detached task");
  }
}

namespace {
std::vector<Waiter>& owned_waits() {
  static std::vector<Waiter> waits;
  return waits;
}
}  // namespace

void track_owned_wait(const Waiter& w) {
  // Without frames (a tool, a server loop) nothing sweeps; drop finished waits as the
  // list doubles so it stays the size of what is really waiting.
  static size_t prune_at = 256;
  auto& waits = owned_waits();
  if (waits.size() >= prune_at) {
    std::erase_if(waits, [](const Waiter& x) { return x.stale(); });
    prune_at = std::max<size_t>(256, 2 * waits.size());
  }
  waits.push_back(w);
}

}  // namespace detail

size_t cancel_orphaned_tasks() {
  auto& waits = detail::owned_waits();
  std::vector<Waiter> orphans;
  // A waiter that is not stale is still suspended, so its promise is alive.
  std::erase_if(waits, [&](const Waiter& w) {
    if (w.stale()) return true;
    if (!w.promise->owner.expired()) return false;
    orphans.push_back(w);
    return true;
  });
  for (const Waiter& w : orphans) w.cancel();
  return orphans.size();
}

SharedTask<void>::SharedTask(Task<void> task) : _state(std::make_shared<State>()) {
  drive(std::move(task), _state).detach();
}

Task<void> SharedTask<void>::drive(Task<void> task, std::shared_ptr<State> state) {
  try {
    co_await std::move(task);
  } catch (const TaskCancelled&) {
    state->cancelled = true;
  } catch (...) {
    state->error = std::current_exception();
  }
  state->done = true;
  auto waiters = std::move(state->waiters);
  for (const auto& w : waiters) w.resume();
}

Scheduler::Scheduler() = default;
Scheduler::~Scheduler() { cancel_all(); }

Scheduler& Scheduler::main() {
  static Scheduler instance;
  return instance;
}

TimerId Scheduler::add_timer(double seconds, TimerOptions options, std::function<void()> callback) {
  const TimerId id = _next_id++;
  _timers.push_back(Timer{id, seconds, options, std::move(callback), {}, false});
  return id;
}

TimerId Scheduler::wait_timer(double seconds, TimerOptions options, Waiter w) {
  const TimerId id = _next_id++;
  _timers.push_back(Timer{id, seconds, options, {}, w, false});
  return id;
}

bool Scheduler::cancel_timer(TimerId id) {
  for (auto& t : _timers) {
    if (t.id == id && !t.dead) {
      t.dead = true;
      // A waiting task is woken cancelled rather than left suspended forever.
      // Copy first: waking it may add timers and move the vector.
      const Waiter w = t.waiter;
      if (w) w.cancel();
      return true;
    }
  }
  return false;
}

size_t Scheduler::pending_timers() const {
  return static_cast<size_t>(std::count_if(_timers.begin(), _timers.end(), [](const Timer& t) { return !t.dead; }));
}

double Scheduler::seconds_to_next_timer() const {
  double best = std::numeric_limits<double>::infinity();
  for (const Timer& t : _timers) {
    if (t.dead || (t.waiter && t.waiter.stale())) continue;
    if (_paused && !t.options.process_always) continue;
    const double rate = t.options.clock == Clock::REAL ? 1.0 : _time_scale;
    if (rate <= 0) continue;
    best = std::min(best, std::max(0.0, t.remaining / rate));
  }
  return best;
}

void Scheduler::call_deferred(std::function<void()> fn) { _deferred.push_back(std::move(fn)); }

void Scheduler::advance_frame(double real_delta) {
  begin_frame(real_delta);
  run_deferred();
}

void Scheduler::begin_frame(double real_delta) {
  if (real_delta < 0) real_delta = 0;
  cancel_orphaned_tasks();
  // Timers whose task was woken some other way have nothing left to do.
  for (Timer& t : _timers)
    if (t.waiter && t.waiter.stale()) t.dead = true;
  ++_frame;
  const double game_delta = _paused ? 0.0 : real_delta * _time_scale;
  _game_time += game_delta;
  _real_time += real_delta;
  // Only tasks that waited before this frame began resume in it; a task that a
  // timer wakes below and that waits for a frame again resumes in the next one.
  auto waiters = std::move(_frame_waiters);
  _frame_waiters.clear();

  // Timers added while firing wait for the next frame.
  const size_t count = _timers.size();
  struct Due {
    double remaining;
    TimerId id;
  };
  std::vector<Due> due;
  for (size_t i = 0; i < count; ++i) {
    Timer& t = _timers[i];
    if (t.dead) continue;
    if (_paused && !t.options.process_always) continue;
    const double step = t.options.clock == Clock::REAL ? real_delta : real_delta * _time_scale;
    t.remaining -= step;
    if (t.remaining <= 1e-9) due.push_back({t.remaining, t.id});
  }
  std::stable_sort(due.begin(), due.end(), [](const Due& a, const Due& b) {
    return a.remaining != b.remaining ? a.remaining < b.remaining : a.id < b.id;
  });
  for (const Due& d : due) {
    auto it = std::find_if(_timers.begin(), _timers.end(), [&](const Timer& t) { return t.id == d.id; });
    if (it == _timers.end() || it->dead) continue;
    it->dead = true;
    // Move out first: firing may add timers and reallocate the vector.
    auto callback = std::move(it->callback);
    const Waiter waiter = it->waiter;
    if (waiter)
      waiter.resume();
    else if (callback)
      callback();
  }
  std::erase_if(_timers, [](const Timer& t) { return t.dead; });

  for (const Waiter& w : waiters) w.resume();
}

void Scheduler::run_deferred() {
  // Deferred calls may defer more; those run in the same pass, in order.
  for (size_t i = 0; i < _deferred.size(); ++i) {
    auto fn = std::move(_deferred[i]);
    fn();
  }
  _deferred.clear();
}

void Scheduler::run_for(double seconds, int frames) {
  if (frames <= 0) return;
  const double dt = seconds / frames;
  for (int i = 0; i < frames; ++i) advance_frame(dt);
}

void Scheduler::reset() {
  cancel_all();
  _frame = 0;
  _game_time = 0.0;
  _real_time = 0.0;
  _time_scale = 1.0;
  _paused = false;
}

void Scheduler::cancel_all() {
  // Cancelling wakes tasks, which may wait again; repeat until nothing waits.
  for (int round = 0; round < 64; ++round) {
    std::vector<Waiter> wake;
    for (auto& t : _timers)
      if (!t.dead && t.waiter) wake.push_back(t.waiter);
    _timers.clear();
    for (const auto& w : _frame_waiters) wake.push_back(w);
    _frame_waiters.clear();
    _deferred.clear();
    if (wake.empty()) break;
    for (const Waiter& w : wake) w.cancel();
  }
  _timers.clear();
  _frame_waiters.clear();
  _deferred.clear();
}

}  // namespace kelvari
