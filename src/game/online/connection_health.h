#pragma once
// Whether the backend is answering, judged from the outcomes of real requests:
// a few failures in a row start one confirming probe; a failed probe marks the
// connection degraded (and the signal bus says so once), an answering probe
// holds off further probes for a while, and the first success afterwards
// restores the normal state. Times are read from the scheduler's unscaled
// clock, so tests move them by running frames.

#include <cstdint>
#include <functional>

#include "engine/core/net/http_client.h"
#include "engine/core/scheduler.h"
#include "engine/core/task.h"

namespace kelvari::online {

class ConnectionHealth {
 public:
  static constexpr int FAILURE_THRESHOLD = 3;
  static constexpr int64_t DEGRADE_PROBE_COOLDOWN_MSEC = 20000;

  // Answers whether the backend answered; it may wait.
  using Probe = std::function<Task<bool>()>;

  explicit ConnectionHealth(Probe probe, Scheduler* scheduler = nullptr);

  // The server answered unless the transfer failed, no status came, the token
  // was refused or the server itself failed; a 400 or 404 is an answer.
  static bool is_failure(HttpResult result, int status);

  // Books one request outcome. Never waits: a confirming probe runs on its own.
  void record(HttpResult result, int status);

  bool degraded() const { return _degraded; }
  bool confirming() const { return _confirming; }
  int failure_count() const { return _failures; }
  int64_t probe_cooldown_end_ms() const { return _cooldown_end_ms; }
  // -1 until the first outcome.
  int64_t last_outcome_ms() const { return _last_outcome_ms; }
  int64_t now_ms() const;

 private:
  Task<void> confirm();

  Probe _probe;
  Scheduler* _scheduler;
  int _failures = 0;
  bool _degraded = false;
  bool _confirming = false;
  int64_t _cooldown_end_ms = 0;
  int64_t _last_outcome_ms = -1;
  Lifetime _life;
};

}  // namespace kelvari::online
