#pragma once
// Counts failed sign-ins per address and per identity over a sliding window,
// so that passwords cannot be guessed at speed. A successful sign-in clears
// the identity's count (not the address's, which may be shared by many).

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace kelvari::server {

struct SignInLimits {
  int max_per_identity = 5;
  int max_per_address = 20;
  int64_t window_seconds = 600;
};

class SignInLimiter {
 public:
  explicit SignInLimiter(SignInLimits limits) : _limits(limits) {}

  // False while either count is spent: the sign-in must not even be tried.
  bool allowed(std::string_view address, std::string_view identity, int64_t now);
  // A failure for an identity that has no account counts for that identity
  // only: players behind one address whose first sign-in fails because their
  // account is still to be made must not lock the address.
  void failed(std::string_view address, std::string_view identity, int64_t now, bool count_address = true);
  void succeeded(std::string_view identity);

 private:
  struct Window {
    int failures = 0;
    int64_t started = 0;
  };
  int failures_in(const std::string& key, int64_t now);
  void add(const std::string& key, int64_t now);
  void prune(int64_t now);

  SignInLimits _limits;
  std::mutex _mutex;
  std::unordered_map<std::string, Window> _windows;
};

}  // namespace kelvari::server
