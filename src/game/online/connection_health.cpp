/*
 * Counts failed request outcomes in a row and, at the threshold, lets one detached probe decide
 * whether the connection is degraded. record() feeds the count and confirm() acts on the probe's
 * answer, sharing the flags and the cooldown.
 */
#include "game/online/connection_health.h"

#include <cmath>

#include "game/services/signal_bus.h"

namespace kelvari::online {

ConnectionHealth::ConnectionHealth(Probe probe, Scheduler* scheduler)
    : _probe(std::move(probe)), _scheduler(scheduler) {}

int64_t ConnectionHealth::now_ms() const {
  const Scheduler& s = _scheduler ? *_scheduler : Scheduler::main();
  return static_cast<int64_t>(std::llround(s.time(Clock::REAL) * 1000.0));
}

bool ConnectionHealth::is_failure(HttpResult result, int status) {
  return result != HttpResult::SUCCESS || status == 0 || status == 401 || status >= 500;
}

void ConnectionHealth::record(HttpResult result, int status) {
  _last_outcome_ms = now_ms();
  if (!is_failure(result, status)) {
    if (_degraded) {
      _degraded = false;
      if (SignalBus* bus = SignalBus::find()) bus->connection_restored.emit();
    }
    _failures = 0;
    return;
  }
  ++_failures;
  // While degraded, probing or cooling down, failures are still counted but start no further
  // probe.
  if (_failures < FAILURE_THRESHOLD || _degraded || _confirming || now_ms() < _cooldown_end_ms) return;
  confirm().detach();
}

Task<void> ConnectionHealth::confirm() {
  co_await owned_by(_life);
  _confirming = true;
  // Not cleared on unwinding: the owner is gone then.
  const bool ok = _probe ? co_await _probe() : true;
  _confirming = false;
  // A success booked during the probe has reset the count, so the probe's answer is out of date
  // and dropped.
  if (_failures < FAILURE_THRESHOLD || _degraded) co_return;
  if (ok) {
    _cooldown_end_ms = now_ms() + DEGRADE_PROBE_COOLDOWN_MSEC;
    // Leaves the count at 2, so one more failure after the cooldown is enough to probe again.
    _failures = FAILURE_THRESHOLD - 1;
    co_return;
  }
  _degraded = true;
  if (SignalBus* bus = SignalBus::find()) bus->connection_degraded.emit();
}

}  // namespace kelvari::online
