// Choosing the backend address at start-up, with three proxies before our server.

#include "online/online_fixture.h"

using namespace kelvari;
using namespace kelvari::online;
using namespace kelvari::testkit;

namespace {

// Runs the start-up choice of address against three fault proxies listed in order of preference:
// primary, backup, bare address. Each test resets BackendEndpoint to that list, makes some of the
// health checks silent or late, and lets resolve finish. It then reads the chosen base_url, the
// boot_unreachable flag, the log and the number of probes each proxy saw. The reset has to come
// before resolve, because a choice once made is kept and a later resolve sends nothing.
constexpr const char* HEALTH = "/api/health";
constexpr double PROBE = 0.5;  // a short probe limit keeps silent endpoints quick

class Endpoint : public OnlineTest {
 protected:
  // The order of the list is the order of preference. A test that needs the chain to end early
  // passes its own cap in seconds.
  void use_proxies(double chain_cap = BackendEndpoint::PARALLEL_CHAIN_CAP_SEC) {
    BackendEndpoint::reset_for_tests(
        {backend.primary().url(), backend.backup().url(), backend.bare_address().url("https")}, PROBE, chain_cap);
  }
  void silence(FaultProxy& proxy) { proxy.add_rule({"GET", HEALTH, Fault::SILENT}); }
  int probes(FaultProxy& proxy) { return proxy.requests("GET", HEALTH); }
};

TEST_F(Endpoint, PrimaryAnsweringAnyStatusIsKeptAfterOneRequest) {
  use_proxies();
  // A 503 is still an answer, so the primary counts as reachable and no fallback is probed.
  backend.primary().add_rule({"GET", HEALTH, Fault::FORCE_STATUS, -1, 503});
  LogCapture log;
  finish(BackendEndpoint::resolve(http, true));
  EXPECT_EQ(probes(backend.primary()), 1);
  EXPECT_EQ(probes(backend.backup()) + probes(backend.bare_address()), 0);
  EXPECT_EQ(BackendEndpoint::base_url(), backend.primary().url());
  EXPECT_FALSE(BackendEndpoint::boot_unreachable());
  EXPECT_EQ(log.count("BackendEndpoint"), 0u);

  finish(BackendEndpoint::resolve(http, true));
  EXPECT_EQ(probes(backend.primary()), 1) << "a second resolve sends nothing";
}

TEST_F(Endpoint, FallbackChainsInPreferenceOrder) {
  struct Case {
    const char* name;
    bool primary_silent, backup_silent, bare_silent;
    // True probes the fallbacks side by side, false one after another; the choice must come out
    // the same.
    bool in_scene;
    int chosen;  // 0 primary, 1 backup, 2 bare address, -1 none
    int primary_probes, backup_probes;
  };
  // A silent endpoint is probed twice and one that answers only once. In the first case the silent
  // primary therefore shows 2 probes and the backup 1.
  const Case cases[] = {
      {"backup wins although the bare address answers first", true, false, false, true, 1, 2, 1},
      {"only the bare address", true, true, false, true, 2, 2, 2},
      {"only the bare address, one after another", true, true, false, false, 2, 2, 2},
      {"nothing answers", true, true, true, true, -1, 2, 2},
  };
  FaultProxy* proxies[] = {&backend.primary(), &backend.backup(), &backend.bare_address()};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Silence left over from the case before would otherwise change this one.
    for (FaultProxy* proxy : proxies) proxy->clear_rules();
    // The proxies count requests over the whole test, so each case compares differences.
    const int primary_before = probes(backend.primary());
    const int backup_before = probes(backend.backup());
    BackendEndpoint::reset_for_tests(
        {backend.primary().url(), backend.backup().url(), backend.bare_address().url("https")}, PROBE);
    if (c.primary_silent) silence(backend.primary());
    // The late backup answers after 200 ms, inside the 0.5 s probe limit but behind the bare
    // address. Taking the first answer instead of the preferred one would fail here.
    if (c.backup_silent)
      silence(backend.backup());
    else
      backend.backup().add_rule({"GET", HEALTH, Fault::DELAY_FIRST_BYTE, -1, 0, 200});
    if (c.bare_silent) silence(backend.bare_address());
    LogCapture log;
    finish(BackendEndpoint::resolve(http, c.in_scene));
    EXPECT_EQ(probes(backend.primary()) - primary_before, c.primary_probes);
    EXPECT_EQ(probes(backend.backup()) - backup_before, c.backup_probes);
    const std::string urls[] = {backend.primary().url(), backend.backup().url(), backend.bare_address().url("https")};
    if (c.chosen < 0) {
      // With nothing reachable the primary stays the address, and only the flag tells of the
      // failure. Taking the flag also clears it.
      EXPECT_EQ(BackendEndpoint::base_url(), urls[0]);
      EXPECT_TRUE(BackendEndpoint::boot_unreachable());
      EXPECT_TRUE(BackendEndpoint::take_boot_unreachable());
      EXPECT_FALSE(BackendEndpoint::boot_unreachable());
      continue;
    }
    EXPECT_FALSE(BackendEndpoint::boot_unreachable());
    EXPECT_EQ(BackendEndpoint::base_url(), urls[c.chosen]);
    EXPECT_EQ(
        log.count("BackendEndpoint: primary '" + urls[0] + "' unreachable; using fallback '" + urls[c.chosen] + "'."),
        1u);
  }
}

TEST_F(Endpoint, ChainGivesUpAtItsCapAndTheFlagWaitsToBeTaken) {
  // The cap of 0.3 s is shorter than one probe of 0.5 s, so it runs out while the fallbacks are
  // still silent.
  use_proxies(0.3);
  silence(backend.primary());
  silence(backend.backup());
  silence(backend.bare_address());
  const double started = now();
  finish(BackendEndpoint::resolve(http, true));
  // The limit is 0.5 + 0.3 + 0.5 = 1.3 s, which leaves one probe's length of slack above a primary
  // probe and the cap.
  EXPECT_LT((now() - started), PROBE + 0.3 + PROBE) << "ended by the cap, not by the probes";
  EXPECT_EQ(BackendEndpoint::base_url(), backend.primary().url());
  EXPECT_TRUE(BackendEndpoint::boot_unreachable());
  // Asked twice on purpose: reading the flag leaves it set, while taking it works once.
  EXPECT_TRUE(BackendEndpoint::boot_unreachable());
  EXPECT_TRUE(BackendEndpoint::take_boot_unreachable());
  EXPECT_FALSE(BackendEndpoint::take_boot_unreachable());
}

}  // namespace
