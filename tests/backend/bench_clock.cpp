/*
 * Keeps driven pauses as a list of wake times under one mutex. pause() adds an entry and takes its
 * thread out of the work count; advance() moves the time, removes the entries that are due, counts
 * their threads as working again and wakes the waiters, who learn from the missing entry that
 * their time has come.
 */
#include "backend/bench_clock.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <thread>

namespace kelvari::testkit {

namespace {

double steady_seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

double BenchClock::now() const {
  std::lock_guard lock(_mutex);
  return _driven ? _now : steady_seconds();
}

void BenchClock::drive() {
  std::lock_guard lock(_mutex);
  if (_driven) return;
  _now = steady_seconds();
  _driven = true;
}

bool BenchClock::driven() const {
  std::lock_guard lock(_mutex);
  return _driven;
}

void BenchClock::advance(double seconds) {
  {
    std::lock_guard lock(_mutex);
    if (!_driven || seconds <= 0) return;
    _now += seconds;
    // The tolerance absorbs rounding: many small steps may add up to a hair less than the wake
    // time they were meant to reach.
    const auto due = [&](const Sleeper& s) { return s.due <= _now + 1e-9; };
    const auto woken = std::count_if(_sleepers.begin(), _sleepers.end(), due);
    if (woken == 0) return;
    std::erase_if(_sleepers, due);
    _working += static_cast<int>(woken);
  }
  _woken.notify_all();
}

double BenchClock::until_next_wake() const {
  std::lock_guard lock(_mutex);
  double best = std::numeric_limits<double>::infinity();
  for (const Sleeper& s : _sleepers) best = std::min(best, std::max(0.0, s.due - _now));
  return best;
}

// Reads the list without locking, so the caller must hold _mutex.
bool BenchClock::sleeping(uint64_t id) const {
  return std::any_of(_sleepers.begin(), _sleepers.end(), [&](const Sleeper& s) { return s.id == id; });
}

void BenchClock::pause(double seconds, const std::atomic<bool>& stop) {
  if (seconds <= 0) return;
  std::unique_lock lock(_mutex);
  // A pause that begins before drive() runs out on the wall clock and never enters the list.
  if (!_driven) {
    lock.unlock();
    using Wall = std::chrono::steady_clock;
    const auto until = Wall::now() + std::chrono::duration_cast<Wall::duration>(std::chrono::duration<double>(seconds));
    while (!stop && Wall::now() < until)
      std::this_thread::sleep_for(std::min<Wall::duration>(std::chrono::milliseconds(10), until - Wall::now()));
    return;
  }
  const uint64_t id = _next_id++;
  _sleepers.push_back({id, _now + seconds});
  --_working;
  // The stop flag is no part of this mutex: look at it now and then.
  while (sleeping(id) && !stop) _woken.wait_for(lock, std::chrono::milliseconds(10));
  // Still listed means `stop` ended the wait, so the count is restored here. Otherwise advance()
  // has done it, and a second increment would leave the bench looking busy for good.
  if (sleeping(id)) {
    std::erase_if(_sleepers, [&](const Sleeper& s) { return s.id == id; });
    ++_working;
  }
}

}  // namespace kelvari::testkit
