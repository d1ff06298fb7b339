/*
 * Runs HttpClient against a local httplib server and checks results, limits, cancelling and
 * coroutine waits. A test builds an HttpRequest, start turns it into an HttpTransfer, and the
 * transfer moves on only while the test thread polls the client or pumps the scheduler. The server
 * answers on threads of its own, so counters shared with its handlers are atomic. A transfer
 * belongs to its handle: dropping the handle cancels it unless it was detached, and a waiting
 * coroutine is resumed with the outcome or ended with its owner.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/net/gzip.h"
#include "engine/core/net/http_client.h"
#include "engine/core/task.h"
#include "net_test_server.h"

using namespace kelvari;
using kelvari::testkit::NetTestServer;
using kelvari::testkit::pump_until;

namespace {

// Fills the string from a linear congruential generator with a fixed seed, so the bytes are the
// same in each run. The top byte of x is taken because the low bits of such a generator repeat
// after short periods. The multiplication wraps at 32 bits, which is well defined for unsigned
// values.
std::string make_resource(size_t size) {
  std::string s(size, '\0');
  uint32_t x = 12345;
  for (auto& c : s) {
    x = x * 1103515245u + 12345u;
    c = static_cast<char>(x >> 24);
  }
  return s;
}

// 300000 is no multiple of the 65536-byte chunk used below: four full chunks make 262144, and the
// last part has 37856 bytes. This covers the short final range.
const std::string BUNDLE = make_resource(300000);
const std::string TEXT = std::string(2000, 'k') + " Kelvari bundle text " + std::string(2000, 'm');

// GoogleTest builds a new fixture for each test, so each one gets its own server, client and
// counters.
class HttpClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto& r = _server.routes();
    auto echo = [](const httplib::Request& req, httplib::Response& res) {
      res.set_header("X-Reply", "yes");
      res.set_content(req.method + "|" + req.get_header_value("X-Test") + "|" + req.body, "text/plain");
    };
    r.Get("/echo", echo);
    r.Post("/echo", echo);
    r.Put("/echo", echo);
    r.Patch("/echo", echo);
    r.Delete("/echo", echo);
    // The handler sends nothing until it returns, so for 600 ms the client sees neither headers
    // nor body.
    r.Get("/slow", [](const httplib::Request&, httplib::Response& res) {
      std::this_thread::sleep_for(std::chrono::milliseconds(600));
      res.set_content("late", "text/plain");
    });
    r.Get("/stall", [](const httplib::Request&, httplib::Response& res) {
      // httplib calls the provider again until done() is called. The first call has offset 0 and
      // sends "abc"; the next has offset 3, pauses for 600 ms, sends "def" and ends the body.
      res.set_chunked_content_provider("application/octet-stream", [](size_t offset, httplib::DataSink& sink) {
        if (offset == 0) {
          sink.write("abc", 3);
        } else {
          std::this_thread::sleep_for(std::chrono::milliseconds(600));
          sink.write("def", 3);
          sink.done();
        }
        return true;
      });
    });
    // Byte ranges of a fixed body, with an entity tag (httplib answers Range itself).
    r.Get("/bundle", [](const httplib::Request& req, httplib::Response& res) {
      res.set_header("ETag", "W/\"v1\"");
      // Only this exact spelling gives a 304. The tag sent above has the weak prefix W/, so a
      // client that echoed it unchanged would get the whole body.
      if (req.get_header_value("If-None-Match") == "\"v1\"") {
        res.status = 304;
        return;
      }
      res.set_content(BUNDLE, "application/octet-stream");
    });
    r.Get("/gzip", [](const httplib::Request&, httplib::Response& res) {
      res.set_header("Content-Encoding", "gzip");
      res.set_content(gzip_encode(TEXT), "application/octet-stream");
    });
    r.Get("/redirect", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/echo"); });
    r.Get("/count", [this](const httplib::Request& req, httplib::Response& res) {
      const int now = ++_in_flight;
      int seen = _max_in_flight.load();
      // Raises the maximum without a lock. A failed exchange reloads seen, so the loop ends once
      // another thread has stored as much or more: with now at 5 and seen at 3, a rival's 6 makes
      // seen 6 and nothing is written.
      while (now > seen && !_max_in_flight.compare_exchange_weak(seen, now)) {
      }
      // Holding each request for 30 ms gives the others time to arrive, so that an overlap can be
      // counted.
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
      --_in_flight;
      res.set_content("n=" + req.get_param_value("n"), "text/plain");
    });
    _server.start();
  }

  // Starts the request, pumps until it is done and moves the answer out. EXPECT_TRUE is used
  // because the ASSERT macros return without a value and cannot stand in a function that returns
  // one.
  HttpResponse run(HttpRequest request) {
    HttpTransfer t = _client.start(std::move(request));
    EXPECT_TRUE(pump_until([&] { return t.done(); }));
    return t.take_response();
  }
  HttpRequest get(const std::string& path) {
    HttpRequest r;
    r.url = _server.url(path);
    return r;
  }

  // Both counters are declared before the server and so are destroyed after it, since its /count
  // handler reaches them through this.
  std::atomic<int> _in_flight{0};
  std::atomic<int> _max_in_flight{0};
  NetTestServer _server;
  HttpClient _client;  // after the server: closes its connections first
};

TEST_F(HttpClientTest, MethodsCarryTheirBodiesAndHeaders) {
  struct Case {
    HttpMethod method;
    std::string body;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {HttpMethod::GET, "", "GET|t1|"},
      {HttpMethod::POST, "{\"a\":1}", "POST|t1|{\"a\":1}"},
      {HttpMethod::PUT, "put body", "PUT|t1|put body"},
      {HttpMethod::PATCH, "{\"b\":2}", "PATCH|t1|{\"b\":2}"},
      {HttpMethod::DELETE_METHOD, "", "DELETE|t1|"},
      {HttpMethod::DELETE_METHOD, "gone", "DELETE|t1|gone"},
      {HttpMethod::POST, std::string(200000, 'x'), "POST|t1|" + std::string(200000, 'x')},
  };
  for (const auto& c : cases) {
    HttpRequest r = get("/echo");
    r.method = c.method;
    r.body = c.body;
    r.headers = {"X-Test: t1", "Content-Type: application/json"};
    const HttpResponse res = run(r);
    // The label is cut to 20 characters because one expected body is over 200000 long.
    SCOPED_TRACE(c.expected.substr(0, 20));
    EXPECT_EQ(res.result, HttpResult::SUCCESS);
    EXPECT_EQ(res.status, 200);
    EXPECT_TRUE(res.ok());
    EXPECT_EQ(res.body, c.expected);
    // The server sent "X-Reply"; the lookup must ignore case, as HTTP header names do.
    EXPECT_EQ(res.header("x-reply"), "yes");
    EXPECT_EQ(res.header("X-Missing"), std::nullopt);
    EXPECT_EQ(res.error, "");
  }
}

TEST_F(HttpClientTest, LimitsEndSlowAndStalledTransfers) {
  struct Case {
    const char* path;
    double timeout, first_byte, stall;
    HttpResult expected;
    const char* body;
  };
  // A limit of 0 in the second or third column is switched off: the first row has both at 0 and
  // must still run on to its 0.2 s total. The last row passes since the 600 ms pause is below its
  // 2 s stall limit.
  const Case cases[] = {
      {"/slow", 0.2, 0, 0, HttpResult::TIMED_OUT, ""},           // whole-request limit
      {"/slow", 5.0, 0.2, 0, HttpResult::STALLED, ""},           // nothing at all came
      {"/stall", 5.0, 0, 0.2, HttpResult::STALLED, ""},          // a byte, then silence
      {"/stall", 5.0, 1.0, 2.0, HttpResult::SUCCESS, "abcdef"},  // slow but within the limits
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " " + http_result_name(c.expected));
    HttpRequest r = get(c.path);
    r.timeout_sec = c.timeout;
    r.first_byte_timeout_sec = c.first_byte;
    r.stall_timeout_sec = c.stall;
    const HttpResponse res = run(r);
    EXPECT_EQ(res.result, c.expected);
    // A failed transfer hands over no partial body: in the third row "abc" has arrived before the
    // stall, and the body must still be empty.
    EXPECT_EQ(res.body, c.body);
    if (c.expected == HttpResult::SUCCESS) {
      EXPECT_EQ(res.status, 200);
    } else {
      EXPECT_EQ(res.status, 0);
      EXPECT_FALSE(res.error.empty());
    }
  }
}

// A client given a clock of its own keeps every limit on it: a test that runs
// its clock ahead sees the limit pass at once, whatever the wall clock says.
TEST_F(HttpClientTest, LimitsRunOnTheClientsOwnClock) {
  struct Case {
    const char* path;
    double timeout, first_byte, stall;
    HttpResult expected;
  };
  const Case cases[] = {
      {"/slow", 10.0, 0, 0, HttpResult::TIMED_OUT},    // whole-request limit
      {"/slow", 60.0, 10.0, 0, HttpResult::STALLED},   // nothing at all came
      {"/stall", 60.0, 0, 10.0, HttpResult::STALLED},  // a byte, then silence
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " " + http_result_name(c.expected));
    // The clock reads this variable by reference, so it is declared before the client and outlives
    // it.
    double now = 100.0;
    HttpClientSettings settings;
    settings.clock = [&now] { return now; };
    HttpClient client(settings);
    HttpRequest r = get(c.path);
    r.timeout_sec = c.timeout;
    r.first_byte_timeout_sec = c.first_byte;
    r.stall_timeout_sec = c.stall;
    HttpTransfer t = client.start(r);
    if (c.stall > 0) {
      // The stall case needs its first bytes in while the clock still stands at 100; only then
      // does the limit measure silence after data.
      ASSERT_TRUE(pump_until([&] { return t.bytes_received() == 3; }));
    }
    client.poll();
    ASSERT_FALSE(t.done()) << "the client's clock has not moved";
    EXPECT_EQ(t.elapsed_ms(), 0);
    // 11 s is past the 10 s limit under test but well below the 60 s total of the stall rows, so
    // only one limit can have ended the transfer.
    now += 11.0;
    EXPECT_EQ(t.elapsed_ms(), 11000);
    client.poll();
    ASSERT_TRUE(t.done()) << "past the limit on the client's clock, long before the server answers";
    EXPECT_EQ(t.response().result, c.expected);
    EXPECT_EQ(t.response().status, 0);
  }
}

TEST_F(HttpClientTest, ProgressAndPhaseOfARunningTransfer) {
  HttpTransfer t = _client.start(get("/stall"));
  EXPECT_TRUE(t.busy());
  EXPECT_NE(t.phase(), HttpPhase::IDLE);
  // Three bytes are the "abc" sent before the pause, so the checks that follow see a transfer that
  // is under way but not finished.
  ASSERT_TRUE(pump_until([&] { return t.bytes_received() == 3; }));
  EXPECT_EQ(t.phase(), HttpPhase::CONNECTED);
  EXPECT_GE(t.elapsed_ms(), t.ms_since_progress());
  ASSERT_TRUE(pump_until([&] { return t.done(); }));
  EXPECT_EQ(t.phase(), HttpPhase::DONE);
  EXPECT_EQ(t.response().body, "abcdef");
  EXPECT_EQ(HttpTransfer().phase(), HttpPhase::IDLE);
}

// A loop that drives the client by itself sleeps in `wait` until a socket is
// ready: across the answer's 600 ms pause it turns a handful of times, where a
// wait that returned at once would spin through the whole budget of turns.
TEST_F(HttpClientTest, WaitSleepsUntilASocketIsReady) {
  _client.wait(0.01);  // nothing running: returns after the time given
  HttpTransfer t = _client.start(get("/stall"));
  int turns = 0;
  // The cap of 1000 turns ends the loop even if wait never sleeps; the check below 100 then tells
  // that case from a real sleep.
  while (!t.done() && turns < 1000) {
    _client.wait(5.0);
    _client.poll();
    ++turns;
  }
  ASSERT_TRUE(t.done());
  EXPECT_EQ(t.response().body, "abcdef");
  EXPECT_LT(turns, 100);
}

TEST_F(HttpClientTest, ParallelRangesReassembleTheBody) {
  constexpr size_t CHUNK = 65536;
  HttpRequest first = get("/bundle");
  // Both ends of a byte range are included, so 0-65535 asks for exactly 65536 bytes.
  first.headers = {"Range: bytes=0-" + std::to_string(CHUNK - 1)};
  const HttpResponse head = run(first);
  ASSERT_EQ(head.status, 206);
  ASSERT_EQ(head.body.size(), CHUNK);
  const std::string range = head.header("Content-Range").value_or("");
  ASSERT_EQ(range, "bytes 0-65535/" + std::to_string(BUNDLE.size()));
  EXPECT_EQ(head.header("ETag"), "W/\"v1\"");

  std::vector<std::pair<size_t, HttpTransfer>> parts;
  for (size_t from = CHUNK; from < BUNDLE.size(); from += CHUNK) {
    HttpRequest r = get("/bundle");
    // The end is clipped to the body. For from = 262144, min(327680, 300000) - 1 gives 299999, the
    // last valid index.
    const size_t last = std::min(from + CHUNK, BUNDLE.size()) - 1;
    r.headers = {"Range: bytes=" + std::to_string(from) + "-" + std::to_string(last), "If-Match: \"v1\""};
    parts.emplace_back(from, _client.start(r));
  }
  // Nothing has been polled since the starts, so all the ranges must still count as running
  // together.
  EXPECT_EQ(_client.active_transfers(), parts.size());
  ASSERT_TRUE(pump_until(
      [&] { return std::all_of(parts.begin(), parts.end(), [](const auto& p) { return p.second.done(); }); }));
  std::string body = head.body;
  for (auto& [from, t] : parts) {
    EXPECT_EQ(t.response().status, 206);
    // The parts are joined in the order they were started, whatever order they finished in. Each
    // must begin where the body so far ends, so a short part is caught before the next one is
    // added.
    ASSERT_EQ(body.size(), from);
    body += t.response().body;
  }
  EXPECT_EQ(body, BUNDLE);

  HttpRequest conditional = get("/bundle");
  conditional.headers = {"If-None-Match: \"v1\""};
  const HttpResponse same = run(conditional);
  EXPECT_EQ(same.status, 304);
  EXPECT_TRUE(same.body.empty());
}

TEST_F(HttpClientTest, GzipIsDecodedOrKeptAsSent) {
  const HttpResponse decoded = run(get("/gzip"));
  EXPECT_EQ(decoded.status, 200);
  EXPECT_EQ(decoded.body, TEXT);

  HttpRequest raw = get("/gzip");
  // With decoding off the test asks for gzip itself and gets the packed bytes, which it unpacks
  // below to compare.
  raw.decode_content = false;
  raw.headers = {"Accept-Encoding: gzip"};
  const HttpResponse encoded = run(raw);
  EXPECT_EQ(encoded.header("Content-Encoding"), "gzip");
  EXPECT_LT(encoded.body.size(), TEXT.size());
  EXPECT_EQ(gzip_decode(encoded.body), TEXT);
}

TEST_F(HttpClientTest, RedirectsAreFollowedOnlyWhenAsked) {
  const HttpResponse stay = run(get("/redirect"));
  EXPECT_EQ(stay.status, 302);
  EXPECT_EQ(stay.header("Location"), "/echo");

  HttpRequest follow = get("/redirect");
  follow.follow_redirects = true;
  const HttpResponse moved = run(follow);
  EXPECT_EQ(moved.status, 200);
  // Both fields after the method are empty, since the request carried neither an X-Test header nor
  // a body.
  EXPECT_EQ(moved.body, "GET||");
  EXPECT_EQ(moved.header("X-Reply"), "yes");  // the headers of the last answer only
  EXPECT_EQ(moved.header("Location"), std::nullopt);
}

TEST_F(HttpClientTest, AnswerOverItsSizeCapFails) {
  HttpRequest r = get("/bundle");
  // The body is 300000 bytes against a cap of 1000. The whole answer fails, status included; the
  // first 1000 bytes are not returned as if they were complete.
  r.max_body_bytes = 1000;
  const HttpResponse res = run(r);
  EXPECT_EQ(res.result, HttpResult::OTHER);
  EXPECT_EQ(res.status, 0);
  EXPECT_TRUE(res.body.empty());
}

TEST_F(HttpClientTest, RequestsThatCannotStartEndAtOnce) {
  struct Case {
    std::string url;
    std::vector<std::string> headers;
    HttpStartError expected;
  };
  // The last row has a good URL but a line break inside a header value, which on the wire would
  // begin a second header. Such a request must be refused before it is sent.
  const std::vector<Case> cases = {
      {"file:///etc/passwd", {}, HttpStartError::BAD_SCHEME},
      {"ftp://127.0.0.1/x", {}, HttpStartError::BAD_SCHEME},
      {"not a url", {}, HttpStartError::BAD_URL},
      {"", {}, HttpStartError::BAD_URL},
      {_server.url("/echo"), {"X-Test: a\r\nX-Admin: 1"}, HttpStartError::BAD_HEADER},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    HttpRequest r;
    r.url = c.url;
    r.headers = c.headers;
    HttpTransfer t = _client.start(r);
    // No poll comes before these checks: a request that cannot start comes back already finished,
    // with its error filled in, and takes no place among the active transfers.
    EXPECT_TRUE(t.done());
    EXPECT_FALSE(t.busy());
    EXPECT_EQ(t.start_error(), c.expected);
    EXPECT_EQ(t.response().result, HttpResult::CANNOT_CONNECT);
    EXPECT_EQ(t.response().status, 0);
    EXPECT_FALSE(t.response().error.empty());
  }
  EXPECT_EQ(_client.active_transfers(), 0u);
}

TEST_F(HttpClientTest, RefusedConnectionIsCannotConnect) {
  HttpRequest r;
  r.url = "http://127.0.0.1:" + std::to_string(testkit::closed_port()) + "/";
  const HttpResponse res = run(r);
  EXPECT_EQ(res.result, HttpResult::CANNOT_CONNECT);
  EXPECT_EQ(res.status, 0);
  EXPECT_FALSE(res.error.empty());
}

// Takes the transfer by reference, so the caller must keep it alive until the task is done. The
// result goes through a shared pointer that the coroutine holds as well.
Task<void> await_into(HttpTransfer& t, std::shared_ptr<HttpResponse> out) { *out = co_await t; }

TEST_F(HttpClientTest, CancelResumesTheWaiterWithAFailureOnTheNextPoll) {
  HttpTransfer t = _client.start(get("/slow"));
  auto got = std::make_shared<HttpResponse>();
  // Set to SUCCESS beforehand, so that CANCELLED below can only come from the resumed coroutine.
  got->result = HttpResult::SUCCESS;
  Task<void> waiter = await_into(t, got);
  t.cancel();
  EXPECT_TRUE(t.done());
  EXPECT_FALSE(waiter.done());  // never inside the call that cancelled
  Scheduler::main().advance_frame(0.001);
  ASSERT_TRUE(waiter.done());
  EXPECT_EQ(got->result, HttpResult::CANCELLED);
  EXPECT_EQ(got->status, 0);
  EXPECT_EQ(_client.active_transfers(), 0u);
}

// An owner whose member coroutine waits on its own transfer.
struct Owner {
  Lifetime life;
  HttpTransfer transfer;
  std::string body;
  Task<void> load(HttpClient& client, std::string url, std::shared_ptr<int> resumed) {
    // Binds the coroutine to the owner's lifetime before its first wait. When the owner goes, the
    // task ends as cancelled and the lines after the wait, which use members, do not run.
    co_await owned_by(life);
    HttpRequest r;
    r.url = std::move(url);
    transfer = client.start(std::move(r));
    HttpResponse res = co_await transfer;
    // Counted through a shared pointer before any member is written, so the test can still read
    // the count after the owner has been destroyed.
    ++*resumed;
    body = res.body;  // would write into a freed owner
  }
};

TEST_F(HttpClientTest, DroppedOwnerIsNeverResumedInto) {
  auto resumed = std::make_shared<int>(0);
  auto owner = std::make_unique<Owner>();
  Task<void> task = owner->load(_client, _server.url("/slow"), resumed);
  // The task runs at once up to its first real wait, so the transfer is active before any frame
  // has been pumped.
  ASSERT_EQ(_client.active_transfers(), 1u);
  owner.reset();  // its transfer is cancelled with it
  EXPECT_EQ(_client.active_transfers(), 0u);
  Scheduler::main().advance_frame(0.001);
  EXPECT_TRUE(task.done());
  EXPECT_TRUE(task.cancelled());
  EXPECT_EQ(*resumed, 0);

  // A living owner still gets its answer.
  auto kept = std::make_unique<Owner>();
  Task<void> ok = kept->load(_client, _server.url("/echo"), resumed);
  ASSERT_TRUE(pump_until([&] { return ok.done(); }));
  EXPECT_EQ(*resumed, 1);
  EXPECT_EQ(kept->body, "GET||");
}

TEST_F(HttpClientTest, ClosingTheClientResumesItsWaiters) {
  auto client = std::make_unique<HttpClient>();
  HttpTransfer t = client->start(get("/slow"));
  auto got = std::make_shared<HttpResponse>();
  Task<void> waiter = await_into(t, got);
  client.reset();
  // No frame is advanced here: destroying the client must itself resume the waiter, as no later
  // poll could do it.
  ASSERT_TRUE(waiter.done());
  EXPECT_EQ(got->result, HttpResult::CANCELLED);
  t.cancel();  // harmless on a client that has gone
  EXPECT_TRUE(t.done());
}

TEST_F(HttpClientTest, DetachedTransferFinishesOnItsOwn) {
  HttpRequest r = get("/echo");
  r.method = HttpMethod::POST;
  r.body = "log";
  // The handle is a temporary that dies at the end of this statement. Without detach its transfer
  // would be cancelled with it and the request might never be sent.
  _client.start(r).detach();
  EXPECT_EQ(_client.active_transfers(), 1u);
  EXPECT_TRUE(pump_until([&] { return _client.active_transfers() == 0; }));
}

// Writes its results through references, so the caller's body and thread id must outlive the task.
// The thread id is read after the wait and shows where the coroutine was resumed.
Task<void> fetch_one(HttpClient& client, std::string url, std::string& body, std::thread::id& thread) {
  HttpRequest r;
  r.url = std::move(url);
  r.timeout_sec = 60.0;  // fifty at once on a loaded CI machine can take a while
  HttpResponse res = co_await client.fetch(std::move(r));
  body = res.ok() ? res.body : "failed: " + res.error;
  thread = std::this_thread::get_id();
}

TEST_F(HttpClientTest, FiftyRequestsAtOnceOnOneThread) {
  constexpr int COUNT = 50;
  // Both vectors get their full size here and never grow, because the tasks hold references to
  // their elements.
  std::vector<std::string> bodies(COUNT);
  std::vector<std::thread::id> threads(COUNT);
  std::vector<Task<void>> tasks;
  for (int i = 0; i < COUNT; ++i)
    tasks.push_back(fetch_one(_client, _server.url("/count?n=" + std::to_string(i)), bodies[i], threads[i]));
  EXPECT_EQ(_client.active_transfers(), static_cast<size_t>(COUNT));
  ASSERT_TRUE(
      pump_until([&] { return std::all_of(tasks.begin(), tasks.end(), [](auto& t) { return t.done(); }); }, 30.0));
  for (int i = 0; i < COUNT; ++i) {
    EXPECT_EQ(bodies[i], "n=" + std::to_string(i));
    EXPECT_EQ(threads[i], std::this_thread::get_id());
  }
  // Asks only for more than one at a time, as the number that overlap depends on the server's
  // threads and the machine's load.
  EXPECT_GT(_max_in_flight.load(), 1);  // they were on the wire together
}

TEST_F(HttpClientTest, ClearingTheNameCacheKeepsRequestsWorking) {
  HttpRequest r;
  // The host is a name and not an address, so the client has to resolve it, and has to do so again
  // once the cache is cleared.
  r.url = "http://localhost:" + std::to_string(_server.port()) + "/echo";
  EXPECT_EQ(run(r).status, 200);
  _client.clear_dns_cache();
  EXPECT_EQ(run(r).status, 200);
}

TEST_F(HttpClientTest, KeepsWorkingAfterTheSchedulerWasReset) {
  EXPECT_EQ(run(get("/echo")).status, 200);
  Scheduler::main().cancel_all();  // stops the client's frame pump
  // This start must set the pump going again; otherwise nothing would move the transfer and run
  // would give up waiting.
  EXPECT_EQ(run(get("/echo")).status, 200);
}

TEST(HttpClientService, OneProcessWideClientWithTheEnvironmentsCa) {
  ::setenv("KELVARI_CA_FILE", "/tmp/test-ca.pem", 1);
  // The shared client takes its settings when it is first used, so this must be the first call to
  // http_client() in the process. Later changes to the environment do not reach it, while
  // from_environment() reads the variables anew.
  HttpClient& client = http_client();
  ::unsetenv("KELVARI_CA_FILE");
  EXPECT_EQ(&http_client(), &client);
  EXPECT_EQ(client.settings().ca_file, "/tmp/test-ca.pem");
  EXPECT_EQ(HttpClientSettings::from_environment().ca_file, "");
}

}  // namespace
