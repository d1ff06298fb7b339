#pragma once
// Which of the backend's three addresses the game talks to, decided once per
// process at start-up. The primary answers in the common case (one request);
// when it does not, the backup host name and the bare-address endpoint (for
// when name resolution fails) are probed, and the first in preference order
// that answers wins. When none answers the primary stays and the boot flag
// tells the title screen to start offline.
//
// The addresses are build settings (KELVARI_BACKEND_PRIMARY_URL,
// KELVARI_BACKEND_BACKUP_URL, KELVARI_BACKEND_IP_URL); tests replace them.

#include <array>
#include <cstdint>
#include <string>

#include "engine/core/net/http_client.h"
#include "engine/core/task.h"

#ifndef KELVARI_BACKEND_PRIMARY_URL
#define KELVARI_BACKEND_PRIMARY_URL "https://api.kelvari-marquell.net"
#endif
#ifndef KELVARI_BACKEND_BACKUP_URL
#define KELVARI_BACKEND_BACKUP_URL "https://api2.kelvari-marquell.net"
#endif
#ifndef KELVARI_BACKEND_IP_URL
#define KELVARI_BACKEND_IP_URL "https://203.0.113.17"
#endif

namespace kelvari::online {

struct BackendAddresses {
  std::string primary = KELVARI_BACKEND_PRIMARY_URL;
  std::string backup = KELVARI_BACKEND_BACKUP_URL;
  std::string ip = KELVARI_BACKEND_IP_URL;
};

class BackendEndpoint {
 public:
  static constexpr double PROBE_TIMEOUT_SEC = 6.0;
  static constexpr int PROBE_ATTEMPTS = 2;
  static constexpr uint64_t BOOT_SETTLE_FRAMES = 3;
  static constexpr double PARALLEL_CHAIN_CAP_SEC = PROBE_ATTEMPTS * PROBE_TIMEOUT_SEC + 3.0;

  BackendEndpoint() = delete;

  static std::string base_url();
  static bool boot_unreachable();
  // Answers the boot flag and clears it.
  static bool take_boot_unreachable();
  // In preference order: primary, backup, bare address.
  static std::array<std::string, 3> endpoints();

  // Chooses the endpoint; runs once per process, a later call returns at once.
  // `in_scene`: the caller runs inside the running game, so the probes of the
  // chain may run side by side; otherwise they run one after another.
  static Task<void> resolve(HttpClient& http, bool in_scene);

  // Every address leads to `url`, chosen at once without a probe (the play
  // tool against a server of the developer's choosing).
  static void use_only(const std::string& url);

  // Tests: other addresses, and the state of a fresh process.
  static void reset_for_tests(BackendAddresses addresses, double probe_timeout_sec = PROBE_TIMEOUT_SEC,
                              double chain_cap_sec = PARALLEL_CHAIN_CAP_SEC);
};

}  // namespace kelvari::online
