// Guarded requests of the cloud provider through the fault proxy: retries,
// connection caps, 401 re-sign-in, interface checks and identity changes.

#include "online/online_fixture.h"

using namespace kelvari;
using namespace kelvari::online;
using namespace kelvari::testkit;

namespace {

// The same string serves as request path, as the match for fault rules and as text looked for in
// log lines, so it holds neither host nor query.
constexpr const char* CONFIG = "/api/collections/server_config/records";

class Requests : public OnlineTest {
 protected:
  std::string url(const std::string& path) { return BackendEndpoint::base_url() + path; }
  // Runs the request to its end before returning. Tests that must act while a request is open keep
  // the Task of _get_with_auth_retry themselves.
  ReadResult read(PocketbaseProvider& p, const std::string& path, const std::string& slot = "HTTPLoad") {
    return finish(p._get_with_auth_retry(p.slot(slot), url(path)));
  }
};

TEST_F(Requests, RefusedConnectionsGetThreeAttemptsApart) {
  auto provider = make_provider();
  backend.primary().set_refusing(true);
  LogCapture log;
  const double started = now();
  const ReadResult r = read(*provider, CONFIG);
  EXPECT_EQ(r.result, HttpResult::CANNOT_CONNECT);
  EXPECT_EQ(r.status, 0);
  // Three attempts have two pauses between them, hence twice the backoff as the lower bound.
  EXPECT_GE((now() - started), 2 * PocketbaseProvider::NETWORK_RETRY_BACKOFF);
  const std::vector<std::string> warnings = log.texts(LogLevel::WARNING);
  // Asserted because the loop below indexes warnings[0] to warnings[2].
  ASSERT_EQ(warnings.size(), 3u);
  for (int attempt = 1; attempt <= 3; ++attempt) {
    const std::string& line = warnings[attempt - 1];
    // rfind with position 0 can match only at the start, so a result of 0 means the line begins
    // with this text. The prefix stops before the result number, which the test leaves open.
    EXPECT_EQ(
        line.rfind(
            "PocketBase: GET " + std::string(CONFIG) + " attempt " + std::to_string(attempt) + "/3 failed (result ", 0),
        0u)
        << line;
    EXPECT_NE(line.find(", code 0, cap: none) after "), std::string::npos) << line;
  }
  EXPECT_EQ(log.count("attempt 4/"), 0u);
}

TEST_F(Requests, ServerFailureIsNotRetriedButBookedAsFailure) {
  auto provider = make_provider();
  // The rule stays on (-1), so a retry would meet the 500 too and show up in the request count.
  backend.primary().add_rule({"GET", CONFIG, Fault::FORCE_STATUS, -1, 500});
  const ReadResult r = read(*provider, CONFIG);
  EXPECT_EQ(r.status, 500);
  EXPECT_EQ(backend.primary().requests("GET", CONFIG), 1);
  provider->_record_outcome(r.result, r.status);
  EXPECT_EQ(provider->health().failure_count(), 1);

  provider->_record_outcome(HttpResult::SUCCESS, 404);
  EXPECT_EQ(provider->health().failure_count(), 0) << "a 404 is the server answering";
}

TEST_F(Requests, RefusedTokenSignsInAgainAndResendsOnce) {
  auto provider = make_provider();
  // Signing in first puts the ordinary sign-in into the count taken next, so the later +1 stands
  // for the one the 401 causes.
  ASSERT_TRUE(finish(provider->has_authenticated_session()));
  const int sign_ins = backend.primary().requests("POST", "/api/collections/users/auth-with-password");
  // Limited to one hit: the first GET gets the 401, the resend passes through to the server and
  // gets 200. That makes two GETs but one hit.
  const size_t rule = backend.primary().add_rule({"GET", "/api/collections/saves", Fault::FORCE_STATUS, 1, 401});
  const ReadResult r = read(*provider, "/api/collections/saves/records?perPage=1");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(backend.primary().hits(rule), 1);
  EXPECT_EQ(backend.primary().requests("GET", "/api/collections/saves"), 2);
  EXPECT_EQ(backend.primary().requests("POST", "/api/collections/users/auth-with-password"), sign_ins + 1);
  EXPECT_TRUE(provider->has_token());
}

TEST_F(Requests, NoRoutableInterfaceSendsNothing) {
  auto provider = make_provider();
  // Loopback and link-local addresses alone. Neither kind leads beyond the local link, so the
  // provider sends nothing although eth0 exists.
  os->interfaces = {{"lo", "", {"127.0.0.1", "::1"}}, {"eth0", "", {"fe80::1", "169.254.0.9"}}};
  LogCapture log;
  const ReadResult r = read(*provider, CONFIG + std::string("?perPage=1"));
  EXPECT_EQ(r.result, HttpResult::CANNOT_CONNECT);
  EXPECT_EQ(backend.primary().connections(), 0);
  // The request carried a query, but the expected log text names the bare path.
  EXPECT_EQ(log.count("PocketBase: GET " + std::string(CONFIG) + " skipped, no routable interface"), 1u);
  // The fallback is true, so an answer without "ok" fails here instead of passing for offline.
  EXPECT_FALSE(dict_bool(finish(provider->check_connectivity()), "ok", true));
  EXPECT_EQ(log.count("PocketBase: connectivity probe skipped, no routable interface"), 1u);
  EXPECT_EQ(backend.primary().connections(), 0);
}

TEST_F(Requests, IdentityChangeMidWaitAnswersNothingAndBooksNothing) {
  auto provider = make_provider();
  backend.primary().add_rule({"GET", CONFIG, Fault::DELAY_FIRST_BYTE, -1, 0, 400});
  Task<ReadResult> task = provider->_get_with_auth_retry(provider->slot("HTTPLoad"), url(CONFIG));
  // Waits until the request has arrived; a reset before that would not test a change in mid-wait.
  pump_until([&] { return backend.primary().requests("GET", CONFIG) == 1; });
  // Taken before the reset, so the comparison below covers both the reset and the abandoned
  // answer.
  const int64_t outcome_before = provider->health().last_outcome_ms();
  provider->reset_identity();
  const ReadResult r = finish(std::move(task));
  EXPECT_EQ(r.result, HttpResult::CANNOT_CONNECT);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(provider->health().last_outcome_ms(), outcome_before);
  EXPECT_EQ(backend.primary().requests("GET", CONFIG), 1) << "no further attempt for the old identity";
}

TEST_F(Requests, RetiredWriterLetsItsRequestEnd) {
  auto provider = make_provider();
  backend.primary().add_rule({"POST", "/api/collections/saves", Fault::DELAY_FIRST_BYTE, -1, 0, 400});
  Task<ReadResult> task =
      provider->_post_with_auth_retry(provider->slot("HTTPSave"), url("/api/collections/saves/records"), "{}");
  pump_until([&] { return backend.primary().requests("POST", "/api/collections/saves") == 1; });
  provider->reset_identity();
  // Unlike the read in the test above, a write under way is not dropped: it leaves its slot under
  // a new name and runs on.
  EXPECT_EQ(provider->retired_requests(), std::vector<std::string>{"HTTPSaveRetired1"});
  EXPECT_FALSE(provider->slot("HTTPSave").busy()) << "a fresh writer takes its place";
  // Taken after the reset, so an equal value later shows that the old request's end does not move
  // the epoch again.
  const uint64_t epoch = provider->epoch();
  const ReadResult late = finish(std::move(task));
  EXPECT_NE(late.status, 0) << "the old request ran to its end";
  EXPECT_EQ(provider->epoch(), epoch);
}

TEST_F(Requests, HeldHandshakeGivesUpAtTheCapThenTheCapFollowsTheHandshake) {
  auto provider = make_provider();
  // The private and the public address make eth0 routable, so the request goes out and can stall.
  os->interfaces = {{"lo", "", {"127.0.0.1"}}, {"eth0", "", {"192.168.4.7", "203.0.113.50"}}};
  backend.bare_address().set_holding(true);
  LogCapture log;
  // A full URL on another address, so it goes to the provider directly; read() would put
  // base_url() in front.
  const std::string held = backend.bare_address().url("https") + CONFIG;

  double started = now();
  ReadResult r = finish(provider->_get_with_auth_retry(provider->slot("HTTPLoad"), held));
  double took = (now() - started);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(provider->last_stall_phase(), "connecting");
  EXPECT_GE(took, PocketbaseProvider::CONNECT_TIMEOUT);
  EXPECT_LT(took, PocketbaseProvider::CONNECT_TIMEOUT + 1.5);
  EXPECT_EQ(log.count("cap: connecting"), 1u) << "no further attempt after a stall";
  EXPECT_EQ(log.count("PocketBase: interfaces at the stall: lo=loopback; eth0=private,public"), 1u);
  // The stall line gives the class of an address, here private, and not the address itself.
  EXPECT_EQ(log.count("192.168.4.7"), 0u);
  EXPECT_FALSE(dict_bool(finish(provider->check_connectivity()), "ok", true)) << "a stall was just seen";
  EXPECT_EQ(log.count("PocketBase: connectivity probe skipped, a handshake stalled"), 1u);

  // A quick handshake on loopback brings the cap down to its floor.
  EXPECT_EQ(read(*provider, CONFIG).status, 200);
  ASSERT_GE(provider->measured_handshake_ms(), 0);
  EXPECT_EQ(provider->connect_cap_msec(), 1500);
  started = now();
  r = finish(provider->_get_with_auth_retry(provider->slot("HTTPLoad"), held));
  took = (now() - started);
  EXPECT_EQ(provider->last_stall_phase(), "connecting");
  EXPECT_GE(took, 1.5);
  // The cap of 1500 ms is 1.5 s. Two attempts at that cap would need at least 3.0 s, so this bound
  // also excludes a second one.
  EXPECT_LT(took, 3.0);
  EXPECT_EQ(log.count("PocketBase: interfaces at the stall"), 1u) << "written once per provider";
}

}  // namespace
