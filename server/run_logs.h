#pragma once
// The analytics a player sends at a trainer pick and at a run's end
// ("trainer_selections", "run_results"). Their sizes are bounded by the
// schema and a run gives one record of each (a unique account and run id);
// here each account may add only a few a minute, so that a script cannot
// flood the statistics.

#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include "server/sign_in_limiter.h"

namespace kelvari::server {

bool is_run_log(std::string_view collection);

enum class RunLogVerdict {
  ADMITTED,     // counted
  LIMITED,      // the account sent its few this minute
  UNAVAILABLE,  // the shared counts cannot be read
};

class RunLogLimiter {
 public:
  static constexpr int PER_MINUTE = 6;
  static constexpr int64_t WINDOW_SECONDS = 60;

  // Counted in this process (one server): any WINDOW_SECONDS hold at most
  // PER_MINUTE records of a kind from an account.
  RunLogLimiter() = default;
  // Counted in `shared` when given (servers sharing one database), which must
  // outlive the limiter: a window opens at an account's first record and
  // holds PER_MINUTE, whichever server each reaches.
  explicit RunLogLimiter(SignInWindows* shared) : _shared(shared) {}

  // Whether `account` may add one more record of `collection` (or ask for
  // one more of any other counted kind) at `now` (Unix seconds), which is then
  // counted; at most `per_minute` in a window.
  RunLogVerdict admit(std::string_view account, std::string_view collection, int64_t now,
                      int per_minute = PER_MINUTE);

 private:
  void forget_idle(int64_t now);

  SignInWindows* _shared = nullptr;
  std::mutex _mutex;
  std::map<std::string, std::deque<int64_t>, std::less<>> _sent;
  int64_t _last_sweep = 0;
};

}  // namespace kelvari::server
