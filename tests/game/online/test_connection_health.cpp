// Connection states from request outcomes, on a simulated clock: when a probe
// confirms failures, when it is held off, and what the signal bus hears.

#include <gtest/gtest.h>

#include "engine/core/services.h"
#include "game/online/connection_health.h"
#include "game/services/signal_bus.h"

using namespace kelvari;
using namespace kelvari::online;

namespace {

// Feeds request outcomes into a ConnectionHealth and reads back its state, its failure count and
// the signals it raises. The probe is a coroutine on a scheduler that moves only when frames()
// advances it, so a test decides when a probe finishes. The bus handlers bump two counters, which
// show whether a change was announced once or repeatedly.
constexpr HttpResult OK = HttpResult::SUCCESS;
constexpr HttpResult DOWN = HttpResult::CANNOT_CONNECT;

class Health : public ::testing::Test {
 protected:
  void SetUp() override {
    auto& bus = services().create<SignalBus>();
    connections += bus.connection_degraded.connect([this] { ++degraded_signals; });
    connections += bus.connection_restored.connect([this] { ++restored_signals; });
  }
  void TearDown() override { connections = {}; }

  // The probe answers `probe_ok` one frame after it starts.
  Task<bool> probe() {
    // Counted before the suspension, so a probe still in flight already shows; probe_ok is read
    // only after the frame has passed.
    ++probes;
    co_await next_frame(&scheduler);
    co_return probe_ok;
  }
  void frames(int n, double seconds_each = 0.016) {
    for (int i = 0; i < n; ++i) scheduler.advance_frame(seconds_each);
  }
  // The outcomes arrive with no frame between them, then two frames let a probe they started run
  // to its end.
  void fail(int n = 1) {
    for (int i = 0; i < n; ++i) health.record(DOWN, 0);
    frames(2);
  }

  Scheduler scheduler;
  bool probe_ok = true;
  int probes = 0;
  int degraded_signals = 0;
  int restored_signals = 0;
  ConnectionSet connections;
  // Declared last because it takes the scheduler's address and a lambda over this fixture: members
  // are built in order and destroyed in reverse.
  ConnectionHealth health{[this] { return probe(); }, &scheduler};
};

TEST(HealthOutcomes, WhatCountsAsTheServerAnswering) {
  struct Case {
    HttpResult result;
    int status;
    bool failure;
  };
  // A 4xx such as 404 still proves a server answered, but 401, 5xx and status 0 count as failures
  // even when the transport reports success.
  const Case cases[] = {
      {OK, 200, false},
      {OK, 204, false},
      {OK, 304, false},
      {OK, 400, false},
      {OK, 404, false},
      {OK, 403, false},
      {OK, 401, true},
      {OK, 500, true},
      {OK, 503, true},
      {OK, 0, true},
      {DOWN, 0, true},
      {HttpResult::TIMED_OUT, 0, true},
      {HttpResult::CONNECTION_ERROR, 0, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ConnectionHealth::is_failure(c.result, c.status), c.failure)
        << static_cast<int>(c.result) << " " << c.status;
}

TEST_F(Health, TwoFailuresThenSuccessStartOver) {
  fail(2);
  health.record(OK, 200);
  fail(2);
  EXPECT_EQ(probes, 0);
  EXPECT_EQ(health.failure_count(), 2);
  EXPECT_FALSE(health.degraded());
}

TEST_F(Health, AnsweringProbeHoldsOffFurtherProbes) {
  probe_ok = true;
  fail(3);
  EXPECT_EQ(probes, 1);
  EXPECT_FALSE(health.degraded());
  // The answering probe leaves the count at 2, so one more failure reaches three again.
  EXPECT_EQ(health.failure_count(), 2);
  fail(6);
  frames(10, 1.8);  // 18 s: still inside the cooldown
  fail(1);
  EXPECT_EQ(probes, 1) << "no probe within 20 s, however many failures";
  // 18 s plus 3 s passes the 20 s limit.
  frames(2, 1.5);
  fail(1);
  EXPECT_EQ(probes, 2) << "the first failure after the cooldown probes again";
  EXPECT_EQ(degraded_signals, 0);
}

TEST_F(Health, FailingProbeDegradesOnceAndRestoresOnce) {
  probe_ok = false;
  fail(3);
  EXPECT_TRUE(health.degraded());
  EXPECT_EQ(degraded_signals, 1);
  fail(5);
  EXPECT_EQ(degraded_signals, 1);
  EXPECT_EQ(probes, 1) << "no confirming probe while degraded";
  health.record(OK, 404);
  health.record(OK, 200);
  EXPECT_FALSE(health.degraded());
  EXPECT_EQ(restored_signals, 1);
  EXPECT_EQ(health.failure_count(), 0);
}

TEST_F(Health, SuccessDuringTheProbeWins) {
  probe_ok = false;
  // fail() would run frames and finish the probe, so the outcomes are recorded directly.
  for (int i = 0; i < 3; ++i) health.record(DOWN, 0);
  EXPECT_TRUE(health.confirming());
  health.record(OK, 200);
  frames(2);
  EXPECT_FALSE(health.confirming());
  EXPECT_FALSE(health.degraded());
  EXPECT_EQ(degraded_signals, 0);
}

}  // namespace
