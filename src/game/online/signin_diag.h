#pragma once
// Trails of the sign-ins: for each traced sign-in a short list of the stages
// it went through, kept in "signin_diag.json" so that a sign-in the game died
// in still gets reported (as "died") at the next start, and sent to the
// backend later. Events carry stage codes and numbers only, never a query, a
// token or an address the player typed.
//
// Process-wide operations; nothing is recorded while no trail runs.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/core/dict.h"
#include "engine/core/net/http_client.h"
#include "engine/core/os/os_services.h"
#include "engine/core/scheduler.h"
#include "engine/core/task.h"

namespace kelvari::online {

struct SigninDiagSettings {
  std::filesystem::path folder{};  // empty: the user data folder
  HttpClient* http = nullptr;      // nullptr: the process-wide client
  OsServices* os = nullptr;        // nullptr: the registry's
  Scheduler* scheduler = nullptr;  // its real clock times the trails and the send pauses
  std::string game_version =
#ifdef KELVARI_CLIENT_VERSION
      KELVARI_CLIENT_VERSION;
#else
      "";
#endif
};

class SigninDiag {
 public:
  static constexpr const char* PATH = "signin_diag.json";
  static constexpr const char* ENDPOINT = "/api/auth/signin-diag";
  static constexpr size_t MAX_EVENTS = 16;
  static constexpr size_t MAX_TRAILS = 4;
  static constexpr int MAX_RESUME_NOTES = 3;
  static constexpr int64_t MAX_AGE_SEC = 7 * 24 * 3600;
  static constexpr double SEND_TIMEOUT_SEC = 8.0;
  static constexpr double SEND_BACKOFF_SEC[] = {2.0, 6.0};

  SigninDiag() = delete;

  // Where the trails go and what they are timed with; also forgets the
  // process's state, as at a fresh start.
  static void configure(SigninDiagSettings settings);

  static void begin(const std::string& provider);
  static void note(const std::string& stage, int64_t code = 0);
  static void note_resume(int64_t gap_msec);
  static void finish(bool ok);
  // Sends the finished trails; the request lives while `host` does.
  static Task<void> flush(std::weak_ptr<const void> host);

  static bool active();
  static bool sending();
  // The trails as held now (tests, the operator's eye).
  static const Dict& trails();
  static std::filesystem::path file();
};

}  // namespace kelvari::online
