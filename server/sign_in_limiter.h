#pragma once
// Counts failed sign-ins per identity and address pair and per address over a
// sliding window, so that passwords cannot be guessed at speed. An attempt is
// taken before its password is checked, so that concurrent guesses cannot all
// pass the check before the first failure is counted. Unknown identities
// count like known ones: the counts must not tell which accounts exist.
//
// A pair that spends its failures is locked from that address only (nobody
// else can lock a player out); each lockout in a row lasts twice the one
// before. A successful sign-in clears its pair and gives its attempt back to
// the address.

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace kelvari::server {

struct SignInLimits {
  int max_per_identity = 5;  // failures of one identity from one address
  int max_per_address = 20;  // failures from one address, whatever the identity
  int64_t window_seconds = 600;
};

class SignInLimiter {
 public:
  explicit SignInLimiter(SignInLimits limits) : _limits(limits) {}

  // Takes one attempt, counted as a failure until `succeeded` or `released`
  // gives it back. False (nothing taken) while either count is spent.
  bool reserve(std::string_view address, std::string_view identity, int64_t now);
  // The reserved attempt failed: a count it spent starts a lockout.
  void confirm_failure(std::string_view address, std::string_view identity, int64_t now);
  // The reserved attempt signed in.
  void succeeded(std::string_view address, std::string_view identity);
  // The reserved attempt was never tried (the server failed or was busy).
  void released(std::string_view address, std::string_view identity);

  // Checking and counting apart, for a failure known without an attempt.
  bool allowed(std::string_view address, std::string_view identity, int64_t now);
  void failed(std::string_view address, std::string_view identity, int64_t now);

 private:
  struct Window {
    int failures = 0;
    int64_t started = 0;
    int64_t locked_until = 0;
    int lockouts = 0;  // in a row; forgotten after a quiet day
  };
  Window& window(const std::string& key, int64_t now);
  bool spent(Window& window, int max, int64_t now) const;
  void lock_if_spent(Window& window, int max, int64_t now);
  static void give_back(std::unordered_map<std::string, Window>& windows, const std::string& key);
  void prune(int64_t now);

  SignInLimits _limits;
  std::mutex _mutex;
  std::unordered_map<std::string, Window> _windows;
};

}  // namespace kelvari::server
