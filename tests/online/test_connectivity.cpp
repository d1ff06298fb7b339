// The connectivity and maintenance probe against server_config rows an
// administrator wrote.

#include <vector>

#include "game/online/retry_backoff.h"
#include "online/online_fixture.h"

using namespace kelvari;
using namespace kelvari::online;
using namespace kelvari::testkit;

namespace {

// Puts rows into the config collection of the bench backend and compares the whole dictionary that
// check_connectivity returns with the one expected. The tests then replace the row by a fault: a
// 503, a refused connection, and a slow first byte during which a second caller arrives. Requests
// to this path are counted where the number sent is part of the rule. The last test needs no
// server: it feeds RetryBackoff chosen draws and checks each pause.
constexpr const char* CONFIG = "/api/collections/server_config/records";

using Connectivity = OnlineTest;

TEST_F(Connectivity, AnswersFromTheConfigRow) {
  struct Case {
    const char* name;
    // A null row means that nothing is written, so that case must stay first: a row set by one
    // case is still on the server for the next.
    Dict row;
    const char* client_version;
    Dict answer;
  };
  // Without an active notice the answer still carries an empty object under "notice".
  const Dict no_notice = Dict::object();
  // Version parts compare as numbers and a missing part counts as zero: 1.3.9 is below 1.4 because
  // 3 < 4, while 1.4.0 equals 1.4. An empty floor demands no update. The update_required key
  // appears only when a row was read, so the first case lacks it.
  const std::vector<Case> cases = {
      {"no row yet", Dict(), "1.4.0",
       Dict{{"ok", true}, {"maintenance", false}, {"message", ""}, {"notice", no_notice}}},
      {"maintenance", Dict{{"maintenance", true}, {"message", "Back at noon."}, {"min_client_version", ""}}, "1.4.0",
       Dict{{"ok", true},
            {"maintenance", true},
            {"message", "Back at noon."},
            {"notice", no_notice},
            {"update_required", false}}},
      {"notice on",
       Dict{{"maintenance", false},
            {"message", ""},
            {"notice_active", true},
            {"notice_id", "n7"},
            {"notice_title", "Season 3"},
            {"notice_body", "Starts Friday."},
            {"notice_dismissible", false},
            {"notice_poll_seconds", 90}},
       "1.4.0",
       Dict{{"ok", true},
            {"maintenance", false},
            {"message", ""},
            {"notice", Dict{{"active", true},
                            {"id", "n7"},
                            {"title", "Season 3"},
                            {"body", "Starts Friday."},
                            {"dismissible", false},
                            {"poll_seconds", 90.0}}},
            {"update_required", false}}},
      {"notice off ignores its fields", Dict{{"notice_active", false}}, "1.4.0",
       Dict{{"ok", true}, {"maintenance", false}, {"message", ""}, {"notice", no_notice}, {"update_required", false}}},
      {"1.3.9 below 1.4", Dict{{"min_client_version", "1.4"}}, "1.3.9",
       Dict{{"ok", true}, {"maintenance", false}, {"message", ""}, {"notice", no_notice}, {"update_required", true}}},
      {"1.4 at 1.4", Dict{{"min_client_version", "1.4"}}, "1.4",
       Dict{{"ok", true}, {"maintenance", false}, {"message", ""}, {"notice", no_notice}, {"update_required", false}}},
      {"1.4.0 at 1.4", Dict{{"min_client_version", "1.4"}}, "1.4.0",
       Dict{{"ok", true}, {"maintenance", false}, {"message", ""}, {"notice", no_notice}, {"update_required", false}}},
      {"empty floor", Dict{{"min_client_version", ""}}, "1.3.9",
       Dict{{"ok", true}, {"maintenance", false}, {"message", ""}, {"notice", no_notice}, {"update_required", false}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.row.is_null()) backend.set_server_config(c.row);
    // The client version is given to the provider when it is made, so each case needs a provider
    // of its own.
    auto provider = make_provider(c.client_version);
    EXPECT_EQ(finish(provider->check_connectivity()), c.answer);
  }
}

TEST_F(Connectivity, ServerErrorAnswersOkWithItsLine) {
  auto provider = make_provider();
  // The -1 sets no limit on how often the rule applies, so a retry would meet the 503 too and show
  // in the count below.
  backend.primary().add_rule({"GET", CONFIG, Fault::FORCE_STATUS, -1, 503});
  LogCapture log;
  // An error status still proves that a server is there, so the answer is the same as for a
  // missing row.
  EXPECT_EQ(finish(provider->check_connectivity()),
            (Dict{{"ok", true}, {"maintenance", false}, {"message", ""}, {"notice", Dict::object()}}));
  EXPECT_EQ(log.count("Cloud: server_config probe returned 503"), 1u);
  EXPECT_EQ(backend.primary().requests("GET", CONFIG), 1);
}

TEST_F(Connectivity, SilentServerIsNotOk) {
  auto provider = make_provider();
  backend.primary().set_refusing(true);
  // The fallback is true, so an answer without the "ok" key fails this check as well.
  EXPECT_FALSE(dict_bool(finish(provider->check_connectivity()), "ok", true));
}

TEST_F(Connectivity, SecondCallerMidProbeSendsNothing) {
  backend.set_server_config(Dict{{"maintenance", true}, {"message", "Patching."}});
  // The first byte comes 300 ms late, which keeps the first probe open while the second call is
  // made.
  backend.primary().add_rule({"GET", CONFIG, Fault::DELAY_FIRST_BYTE, -1, 0, 300});
  auto provider = make_provider();
  // Both calls are made before either is waited for; finishing the first one here would leave no
  // probe to share.
  Task<Dict> first = provider->check_connectivity();
  Task<Dict> second = provider->check_connectivity();
  const Dict a = finish(std::move(first));
  const Dict b = finish(std::move(second));
  EXPECT_EQ(a, b);
  // Equal answers could both be defaults; maintenance being true shows that they came from the
  // row.
  EXPECT_TRUE(dict_bool(a, "maintenance"));
  EXPECT_EQ(backend.primary().requests("GET", CONFIG), 1);
}

// The pauses between retries: each doubles up to the ceiling, is drawn between
// half of its bound and the whole, and a success starts over from the first.
TEST(RetryBackoff, PausesDoubleUpToTheCeilingJitteredAndStartOverAfterASuccess) {
  struct Step {
    uint32_t draw;
    double pause;
  };
  // The bound runs 5, 10, 20, 40, then stays at 60 because 80 is over the ceiling. A draw of 0
  // gives half the bound and UINT32_MAX gives all of it: the third step has bound 20 and draw 0,
  // so it pauses 10 s.
  const Step steps[] = {
      {0, 2.5},           {UINT32_MAX, 10.0}, {0, 10.0},         {UINT32_MAX, 40.0},
      {UINT32_MAX, 60.0}, {0, 30.0},          {UINT32_MAX, 60.0},
  };
  std::vector<uint32_t> draws;
  for (const Step& s : steps) draws.push_back(s.draw);
  size_t next = 0;
  // Each pause must take exactly one draw, or the steps and their draws fall out of line. The
  // modulo lets the hundred further pauses below reuse the same seven draws.
  RetryBackoff backoff(5.0, 60.0, [&] { return draws[next++ % draws.size()]; });
  for (const Step& s : steps) EXPECT_DOUBLE_EQ(backoff.next_seconds(), s.pause) << "failure " << next;
  for (int i = 0; i < 100; ++i) EXPECT_LE(backoff.next_seconds(), 60.0) << "the ceiling holds however long it fails";
  backoff.reset();
  EXPECT_DOUBLE_EQ(backoff.bound_seconds(), 5.0);
  // Back to the first draw, which is 0, so the pause is half of the fresh bound of 5.
  next = 0;
  EXPECT_DOUBLE_EQ(backoff.next_seconds(), 2.5);

  // The secure draw spreads the pauses of clients that failed together.
  RetryBackoff a(5.0, 60.0), b(5.0, 60.0);
  bool apart = false;
  // One equal pair by chance does not fail the test, since a single differing pair in eight is
  // enough; after that the || draws no more.
  for (int i = 0; i < 8; ++i) apart = apart || a.next_seconds() != b.next_seconds();
  EXPECT_TRUE(apart);
}

}  // namespace
