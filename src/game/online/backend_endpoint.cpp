/*
 * Keeps one process-wide record of the backend addresses and the one in use, and settles it by
 * probing their health route. resolve asks the primary first and turns to the whole chain only
 * when that fails, side by side in a running scene or in turn otherwise. base_url can be read at
 * any time and gives the primary until a fallback is chosen.
 */
#include "game/online/backend_endpoint.h"

#include <memory>
#include <optional>

#include "engine/core/log.h"
#include "engine/core/scheduler.h"

namespace kelvari::online {

namespace {

constexpr std::string_view COMPONENT = "BackendEndpoint";

struct EndpointState {
  BackendAddresses addresses{};
  double probe_timeout_sec = BackendEndpoint::PROBE_TIMEOUT_SEC;
  double chain_cap_sec = BackendEndpoint::PARALLEL_CHAIN_CAP_SEC;
  // Members are initialised in declaration order, so addresses must stay above this one, which
  // copies from it.
  std::string chosen = addresses.primary;
  bool resolved = false;
  bool unreachable = false;
};

EndpointState& state() {
  static EndpointState s;
  return s;
}

// Any status counts: the probe asks whether the server answers, not whether it is healthy.
Task<bool> probe(HttpClient& http, std::string base) {
  HttpRequest request;
  request.url = base + "/api/health";
  request.headers = {"Content-Type: application/json"};
  request.timeout_sec = state().probe_timeout_sec;
  HttpTransfer transfer = http.start(std::move(request));
  if (transfer.start_error() != HttpStartError::NONE) co_return false;
  const HttpResponse response = co_await std::move(transfer);
  co_return response.result == HttpResult::SUCCESS&& response.status != 0;
}

Task<bool> probe_endpoint(HttpClient& http, std::string base, int attempts) {
  for (int i = 0; i < attempts; ++i) {
    if (co_await probe(http, base)) co_return true;
  }
  co_return false;
}

// The verdict of one endpoint of the parallel chain: empty while it probes.
struct Verdicts {
  std::array<std::optional<bool>, 3> of{};
};

// These tasks are detached and may still be probing after resolve has returned, so each holds a
// share of the verdicts and its own copy of the address. http is only a reference and has to
// outlive them.
Task<void> probe_into(HttpClient& http, std::string base, int attempts, std::shared_ptr<Verdicts> verdicts,
                      size_t index) {
  const bool reachable = co_await probe_endpoint(http, std::move(base), attempts);
  verdicts->of[index] = reachable;
}

// resolve has already probed the primary once, so index 0 gets 2 - 1 = 1 more try here and the
// others get 2.
int attempts_for(size_t index) {
  return index == 0 ? BackendEndpoint::PROBE_ATTEMPTS - 1 : BackendEndpoint::PROBE_ATTEMPTS;
}

}  // namespace

std::string BackendEndpoint::base_url() { return state().chosen; }

bool BackendEndpoint::boot_unreachable() { return state().unreachable; }

bool BackendEndpoint::take_boot_unreachable() {
  const bool was = state().unreachable;
  state().unreachable = false;
  return was;
}

std::array<std::string, 3> BackendEndpoint::endpoints() {
  const BackendAddresses& a = state().addresses;
  return {a.primary, a.backup, a.ip};
}

void BackendEndpoint::reset_for_tests(BackendAddresses addresses, double probe_timeout_sec, double chain_cap_sec) {
  EndpointState& s = state();
  s = EndpointState{};
  s.addresses = std::move(addresses);
  s.probe_timeout_sec = probe_timeout_sec;
  s.chain_cap_sec = chain_cap_sec;
  // The fresh state took its choice from the build's primary, so it is set again from the new
  // addresses.
  s.chosen = s.addresses.primary;
}

void BackendEndpoint::use_only(const std::string& url) {
  reset_for_tests({url, url, url});
  state().resolved = true;
}

Task<void> BackendEndpoint::resolve(HttpClient& http, bool in_scene) {
  EndpointState& s = state();
  if (s.resolved) co_return;
  // Set before the first co_await, so a second call made while the probes run returns at once
  // instead of starting its own; it does not wait for the choice.
  s.resolved = true;

  Scheduler& scheduler = Scheduler::main();
  if (in_scene) {
    while (scheduler.frame() < BOOT_SETTLE_FRAMES) co_await next_frame();
  }
  const std::array<std::string, 3> chain = endpoints();
  if (co_await probe(http, chain[0])) co_return;

  std::optional<size_t> choice;
  if (in_scene) {
    auto verdicts = std::make_shared<Verdicts>();
    for (size_t i = 0; i < chain.size(); ++i) probe_into(http, chain[i], attempts_for(i), verdicts, i).detach();
    const double started = scheduler.time(Clock::REAL);
    for (;;) {
      bool all_failed = true;
      for (size_t i = 0; i < chain.size(); ++i) {
        // An endpoint still probing ends the scan, so a later one cannot overtake it: with the
        // primary pending and the backup up, choice stays empty; once the primary has failed, the
        // next pass picks index 1.
        if (!verdicts->of[i].has_value()) {
          all_failed = false;
          break;
        }
        if (*verdicts->of[i]) {
          choice = i;
          break;
        }
      }
      if (choice || all_failed) break;
      if (scheduler.time(Clock::REAL) - started >= s.chain_cap_sec) break;
      co_await next_frame();
    }
  } else {
    for (size_t i = 0; i < chain.size() && !choice; ++i) {
      if (co_await probe_endpoint(http, chain[i], attempts_for(i))) choice = i;
    }
  }

  if (!choice) {
    s.unreachable = true;
    co_return;
  }
  if (*choice != 0) {
    log_warning(COMPONENT, "primary '" + chain[0] + "' unreachable; using fallback '" + chain[*choice] + "'.");
    s.chosen = chain[*choice];
  }
}

}  // namespace kelvari::online
