#pragma once
// Storing a generation's boards on our server: through the cloud provider,
// signed in as an administrator (only an administrator may upload under a
// bot's id), every answer awaited, a few uploads in flight at once, busy and
// failing answers tried again after a growing pause, refusals counted with
// their reasons and never tried again.

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "bots/bot_generation.h"
#include "game/online/pocketbase_provider.h"
#include "game/services/user_services.h"

namespace kelvari {
class Scheduler;
}

namespace kelvari::tools::bots {

// The administrator's session as the provider sees a signed-in player: its
// token is the administrator's.
class AdminSession : public AuthServices {
 public:
  explicit AdminSession(std::string token) : _token(std::move(token)) {}
  bool is_recovery_needed() const override { return false; }
  bool is_logged_in() const override { return true; }
  std::string get_user_id() const override { return "bot_generator"; }
  bool is_oauth_session() const override { return true; }
  std::string get_pb_token() const override { return _token; }

 private:
  std::string _token;
};

struct UploadOptions {
  int max_in_flight = 8;
  int attempts = 5;  // per board, the first included
  double first_pause_sec = 0.5;
  double pause_ceiling_sec = 8.0;
  Scheduler* scheduler = nullptr;  // whose clock the pauses follow; nullptr: the main one
};

struct GenerationSummary {
  int built = 0;
  int stored = 0;  // uploaded, or written to the dry run's file
  int refused = 0;
  int failed = 0;
  std::map<std::string, int> refusals;  // reason: count
  std::map<std::string, int> failures;  // reason: count
  std::vector<std::string> short_bots;  // user ids of bots the draw cap left short
  int cleared = 0;
  // Every board built was stored.
  bool all_stored() const { return built > 0 && stored == built; }
  void refuse(const std::string& reason) {
    ++refused;
    ++refusals[reason];
  }
  void fail(const std::string& reason) {
    ++failed;
    ++failures[reason];
  }
  // "N boards built, N uploaded, N refused (reasons), N failed (reasons)".
  std::string line(const char* stored_word = "uploaded") const;
};

// Counts the built boards, their shortfalls and the failed checks.
void count_built(const std::vector<GeneratedBot>& bots, GenerationSummary& summary);

// Uploads every board that passed its check, at most max_in_flight at once,
// and counts the outcomes in `summary`.
Task<void> upload_bots(online::PocketbaseProvider& provider, const std::vector<GeneratedBot>& bots,
                       UploadOptions options, GenerationSummary& summary);

}  // namespace kelvari::tools::bots
