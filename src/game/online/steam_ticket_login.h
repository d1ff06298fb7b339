#pragma once
// Proves the running Steam client's account to our backend with a Web-API
// ticket and answers the backend's token: up to three tickets within a
// budget of 14 s (3 s while the client is offline), each verified by the
// backend. A run that fails sends a small diagnostics beacon (stage codes
// only), at most once in ten minutes per process. Tickets, tokens and verify
// answers never reach the log.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "engine/core/dict.h"
#include "engine/core/net/http_client.h"
#include "engine/core/scheduler.h"
#include "engine/core/signal.h"
#include "engine/core/task.h"
#include "game/online/steam_manager.h"

namespace kelvari::online {

struct TicketLoginSettings {
  HttpClient* http = nullptr;  // nullptr: the process-wide client
  Scheduler* scheduler = nullptr;
};

class SteamTicketLogin {
 public:
  static constexpr const char* VERIFY_ENDPOINT = "/api/steam/ticket-verify";
  static constexpr const char* WEB_API_IDENTITY = "fzsrizjibmkckeh";
  static constexpr double TICKET_TIMEOUT_SEC = 12.0;
  static constexpr double TICKET_RETRY_TIMEOUT_SEC = 5.0;
  static constexpr double OFFLINE_TICKET_TIMEOUT_SEC = 2.0;
  static constexpr double VERIFY_TIMEOUT_SEC = 8.0;
  static constexpr int MAX_LOGIN_ATTEMPTS = 3;
  static constexpr double ATTEMPT_BACKOFF_SEC = 0.6;
  static constexpr double TOTAL_LOGIN_BUDGET_SEC = 14.0;
  static constexpr double OFFLINE_LOGIN_BUDGET_SEC = 3.0;
  static constexpr int RESULT_OK = 1;
  static constexpr uint32_t TICKET_HANDLE_INVALID = 0;
  static constexpr size_t DIAG_MAX_EVENTS = 12;
  static constexpr size_t DIAG_SENT_EVENTS = 6;
  static constexpr double BEACON_MIN_INTERVAL_SEC = 600.0;
  static constexpr double BEACON_TIMEOUT_SEC = 6.0;

  SteamTicketLogin(SteamManager& steam, TicketLoginSettings settings = {});
  ~SteamTicketLogin();
  SteamTicketLogin(const SteamTicketLogin&) = delete;
  SteamTicketLogin& operator=(const SteamTicketLogin&) = delete;

  // {"ok", "token", "user_id"}; on failure false, "" and "".
  Task<Dict> run();

  // The events of the last run, newest last (tests).
  const Dict& diag_events() const { return _diag_events; }
  // Forgets when the last beacon went, as at a fresh start.
  static void reset_beacon_for_tests();

 private:
  struct TicketAnswer {
    uint32_t handle = 0;
    std::string hex;
    int result = 0;
    double at = 0.0;
  };
  struct Taken {
    std::optional<TicketAnswer> answer;
    bool late = false;
    int64_t waited_ms = 0;
  };
  struct Verified {
    bool ok = false;
    std::string token;
    std::string steam_id;
  };

  Task<Dict> attempt(int index, double ticket_wait);
  Task<Taken> wait_for_ticket(uint32_t handle, double wait);
  Task<Verified> verify(const std::string& ticket_hex, double timeout);
  void start_listening();
  void stop_listening();
  void record(const std::string& stage, int64_t code, std::optional<int64_t> waited_ms = std::nullopt);
  Dict diag_payload() const;
  void send_beacon();
  double now() const;
  double time_left() const { return _deadline - now(); }

  SteamManager& _steam;
  TicketLoginSettings _settings;
  int _steam_online = -1;
  double _deadline = 0.0;
  std::map<uint32_t, TicketAnswer> _ticket_answers;
  std::set<uint32_t> _pending_handles;
  Dict _diag_events = Dict::array();
  ScopedConnection _callback;
  Lifetime _life;
};

}  // namespace kelvari::online
