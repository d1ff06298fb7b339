/*
 * Reads the system's clocks as milliseconds and writes UTC stamps from them.
 */
#include "server/server_clock.h"

#include <cstdio>
#include <ctime>

namespace kelvari::server {

namespace {

// Counts from the clock's own epoch, so steady and system readings must not be compared with each
// other.
int64_t ms_of(auto at) { return std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch()).count(); }

class SystemClock final : public ServerClock {
 public:
  int64_t unix_ms() const override { return ms_of(std::chrono::system_clock::now()); }
  int64_t steady_ms() const override { return ms_of(std::chrono::steady_clock::now()); }
};

}  // namespace

const ServerClock& ServerClock::system() {
  static const SystemClock clock;
  return clock;
}

// Goes through the virtual unix_ms(), so a ManualClock's stamps follow its own time.
std::string ServerClock::timestamp() const { return format_timestamp(unix_ms()); }

std::string format_timestamp(int64_t unix_ms) {
  // 1714564800123 splits into 1714564800 seconds, 2024-05-01 12:00:00, and 123 milliseconds.
  const std::time_t seconds = static_cast<std::time_t>(unix_ms / 1000);
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char text[96];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03dZ", utc.tm_year + 1900, utc.tm_mon + 1,
                utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, static_cast<int>(unix_ms % 1000));
  return text;
}

ManualClock::ManualClock() : _unix_ms(ServerClock::system().unix_ms()), _steady_ms(ServerClock::system().steady_ms()) {}

// `by` must not be negative, or steady_ms() would go back.
void ManualClock::advance(std::chrono::milliseconds by) {
  _unix_ms += by.count();
  _steady_ms += by.count();
}

}  // namespace kelvari::server
