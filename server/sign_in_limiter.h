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
//
// The counts live in this process's memory, or in the record store when
// several servers share one database: a guess limit must hold whichever of
// them a guess reaches.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kelvari::server {

struct SignInLimits {
  int max_per_identity = 5;  // failures of one identity from one address
  int max_per_address = 20;  // failures from one address, whatever the identity
  int64_t window_seconds = 600;
};

// One count: failures since `started`, and the lockout it led to.
struct SignInWindow {
  int failures = 0;
  int64_t started = 0;
  int64_t locked_until = 0;
  int lockouts = 0;     // in a row; forgotten after a quiet day
  bool fresh = true;    // never counted before
  bool forget = false;  // set to drop the count
};

// A window that no longer says anything and may be dropped.
bool is_quiet(const SignInWindow& window, int64_t now, int64_t window_seconds);

// Where the windows are kept.
class SignInWindows {
 public:
  virtual ~SignInWindows() = default;
  // Hands `change` the windows of `keys`, in that order (fresh ones for keys
  // not counted yet), and keeps what it leaves there, as one step that no
  // other user of the same windows sees half done. `change` may run more than
  // once. `now` lets quiet windows be dropped on the way (0: none). False
  // when nothing could be kept (the store failed).
  virtual bool update(const std::vector<std::string>& keys, int64_t now,
                      const std::function<void(std::vector<SignInWindow>&)>& change) = 0;
};

// The windows of one process.
class MemorySignInWindows final : public SignInWindows {
 public:
  explicit MemorySignInWindows(int64_t window_seconds) : _window_seconds(window_seconds) {}
  bool update(const std::vector<std::string>& keys, int64_t now,
              const std::function<void(std::vector<SignInWindow>&)>& change) override;

 private:
  void prune(int64_t now);
  int64_t _window_seconds;
  std::mutex _mutex;
  std::unordered_map<std::string, SignInWindow> _windows;
};

enum class SignInVerdict {
  ALLOWED,      // one attempt taken
  LIMITED,      // a count is spent: refuse
  UNAVAILABLE,  // the counts cannot be read: refuse for now
};

class SignInLimiter {
 public:
  // With the windows in this process's memory.
  explicit SignInLimiter(SignInLimits limits);
  // With windows kept elsewhere (shared by several servers); `windows` must
  // outlive the limiter.
  SignInLimiter(SignInLimits limits, SignInWindows& windows);

  // Takes one attempt, counted as a failure until `succeeded` or `released`
  // gives it back. Nothing is taken unless it answers ALLOWED.
  SignInVerdict reserve(std::string_view address, std::string_view identity, int64_t now);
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
  void open(SignInWindow& window, int64_t now) const;
  bool spent(const SignInWindow& window, int max, int64_t now) const;
  void lock_if_spent(SignInWindow& window, int max, int64_t now) const;
  bool update(std::string_view address, std::string_view identity, int64_t now,
              const std::function<void(SignInWindow& by_address, SignInWindow& by_pair)>& change);

  SignInLimits _limits;
  std::unique_ptr<MemorySignInWindows> _own;
  SignInWindows* _windows;
};

}  // namespace kelvari::server
