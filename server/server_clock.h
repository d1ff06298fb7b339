#pragma once
// The server's one reading of the time. Every route, store and limiter asks
// the clock it was given (ServerConfig::clock, the system's by default), so a
// test moves time past an expiry instead of waiting for it, as the game's
// frames move its scheduler.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>

namespace kelvari::server {

class ServerClock {
 public:
  virtual ~ServerClock() = default;

  // Milliseconds since the Unix epoch: row stamps, token and window expiry.
  virtual int64_t unix_ms() const = 0;
  // A count of milliseconds that never goes back: holds, rests and intervals.
  virtual int64_t steady_ms() const = 0;

  int64_t unix_seconds() const { return unix_ms() / 1000; }
  // Now in the rows' form, "2024-05-01 12:00:00.123Z".
  std::string timestamp() const;

  // The system's clocks.
  static const ServerClock& system();
};

// "2024-05-01 12:00:00.123Z" for `unix_ms`.
std::string format_timestamp(int64_t unix_ms);

// A clock that moves only when told, for tests: it starts at the system's
// time, so stamps it makes sort among real ones, and both of its readings
// move together. Safe from any thread.
class ManualClock final : public ServerClock {
 public:
  ManualClock();
  int64_t unix_ms() const override { return _unix_ms.load(); }
  int64_t steady_ms() const override { return _steady_ms.load(); }
  void advance(std::chrono::milliseconds by);

 private:
  std::atomic<int64_t> _unix_ms;
  std::atomic<int64_t> _steady_ms;
};

}  // namespace kelvari::server
