/*
 * Limits how many records of a kind an account may add, by one of two counts. With shared windows,
 * a fixed window opens at the first record and the verdict comes from the update; otherwise a
 * mutex guards a sliding list of send times per key.
 */
#include "server/run_logs.h"

namespace kelvari::server {

bool is_run_log(std::string_view collection) {
  return collection == "trainer_selections" || collection == "run_results";
}

RunLogVerdict RunLogLimiter::admit(std::string_view account, std::string_view collection, int64_t now,
                                   int per_minute) {
  // The kind is part of the key, so each kind has its own allowance.
  std::string key(collection);
  key += ':';
  key += account;
  if (_shared) {
    bool limited = false;
    const bool kept = _shared->update({key}, now, [&](std::vector<SignInWindow>& windows) {
      SignInWindow& window = windows[0];
      limited = false;
      if (window.fresh || now - window.started >= WINDOW_SECONDS) {
        window.fresh = false;
        window.started = now;
        // `failures` holds admitted records here, this one included.
        window.failures = 1;
      } else if (window.failures >= per_minute) {
        limited = true;
      } else {
        ++window.failures;
      }
    });
    if (!kept) return RunLogVerdict::UNAVAILABLE;
    return limited ? RunLogVerdict::LIMITED : RunLogVerdict::ADMITTED;
  }
  std::lock_guard lock(_mutex);
  // Swept before the lookup, so the reference taken next cannot be erased.
  forget_idle(now);
  // A record sent at 100 still counts at 159 and is dropped at 160.
  std::deque<int64_t>& times = _sent[key];
  while (!times.empty() && times.front() <= now - WINDOW_SECONDS) times.pop_front();
  if (static_cast<int>(times.size()) >= per_minute) return RunLogVerdict::LIMITED;
  times.push_back(now);
  return RunLogVerdict::ADMITTED;
}

// Accounts that sent nothing within the window are dropped, so the map stays
// as small as the set of players active in the last minute.
void RunLogLimiter::forget_idle(int64_t now) {
  if (now - _last_sweep < WINDOW_SECONDS) return;
  _last_sweep = now;
  for (auto it = _sent.begin(); it != _sent.end();) {
    // The newest time is last, so it alone decides.
    if (it->second.empty() || it->second.back() <= now - WINDOW_SECONDS)
      it = _sent.erase(it);
    else
      ++it;
  }
}

}  // namespace kelvari::server
