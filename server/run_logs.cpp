#include "server/run_logs.h"

namespace kelvari::server {

bool is_run_log(std::string_view collection) {
  return collection == "trainer_selections" || collection == "run_results";
}

bool RunLogLimiter::admit(std::string_view account, std::string_view collection, int64_t now) {
  std::lock_guard lock(_mutex);
  forget_idle(now);
  std::string key(collection);
  key += ':';
  key += account;
  std::deque<int64_t>& times = _sent[key];
  while (!times.empty() && times.front() <= now - WINDOW_SECONDS) times.pop_front();
  if (static_cast<int>(times.size()) >= PER_MINUTE) return false;
  times.push_back(now);
  return true;
}

// Accounts that sent nothing within the window are dropped, so the map stays
// as small as the set of players active in the last minute.
void RunLogLimiter::forget_idle(int64_t now) {
  if (now - _last_sweep < WINDOW_SECONDS) return;
  _last_sweep = now;
  for (auto it = _sent.begin(); it != _sent.end();) {
    if (it->second.empty() || it->second.back() <= now - WINDOW_SECONDS)
      it = _sent.erase(it);
    else
      ++it;
  }
}

}  // namespace kelvari::server
