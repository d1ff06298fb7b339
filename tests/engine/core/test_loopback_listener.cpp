#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/net/http_client.h"
#include "engine/core/net/loopback_listener.h"
#include "net_test_server.h"

using namespace kelvari;
using kelvari::testkit::pump_until;

namespace {

const char* const PAGE = "<html><body>You can return to the game.</body></html>";

// The sign tells the outcome: zero or more is a descriptor the caller must close, a negative value
// is a failed connect, which RefusesEverythingOnceClosed compares with -ECONNREFUSED.
int connect_to(uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(port);
  // Five seconds without data make recv() fail instead of blocking for good, so a listener that
  // never answers fails a test rather than hanging it.
  timeval tv{5, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
    ::close(fd);
    return -errno;
  }
  return fd;
}

// A browser stand-in on its own thread: sends `pieces` with a pause between
// them and reads the answer until the listener closes the connection.
class RawClient {
 public:
  // The thread starts in the constructor's body, not in the initialiser list: _answer and
  // _finished are declared after _thread and must exist before the lambda touches them.
  RawClient(uint16_t port, std::vector<std::string> pieces, int pause_ms = 0) {
    _thread = std::thread([this, port, pieces = std::move(pieces), pause_ms] {
      const int fd = connect_to(port);
      // After a failed connect _finished stays false, so a test waiting on finished() fails
      // instead of judging an empty answer.
      if (fd < 0) return;
      for (size_t i = 0; i < pieces.size(); ++i) {
        if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(pause_ms));
        ::send(fd, pieces[i].data(), pieces[i].size(), MSG_NOSIGNAL);
      }
      char buffer[1024];
      ssize_t n;
      while ((n = ::recv(fd, buffer, sizeof(buffer), 0)) > 0) _answer.append(buffer, static_cast<size_t>(n));
      ::close(fd);
      // Set after the last append and the close, so a test that sees finished() return true may
      // read answer() without joining first.
      _finished = true;
    });
  }
  // The thread uses this object's members, and destroying a std::thread that is still joinable
  // ends the program, so the join must come first.
  ~RawClient() { join(); }
  void join() {
    if (_thread.joinable()) _thread.join();
  }
  bool finished() const { return _finished; }
  const std::string& answer() const { return _answer; }

 private:
  std::thread _thread;
  std::string _answer;
  std::atomic<bool> _finished{false};
};

// The shared pointer is copied into the coroutine's frame, so the slot it writes on resuming lives
// at least as long as the task. An empty optional means that the listener ended without a request.
Task<void> await_request(LoopbackListener& l, std::shared_ptr<std::optional<LoopbackRequest>> out) {
  *out = co_await l.next_request();
}

LoopbackListenerSettings settings_with_page() {
  LoopbackListenerSettings s;
  s.page_html = PAGE;
  return s;
}

TEST(LoopbackListener, AnswersARealRequestAndHandsOverItsQuery) {
  LoopbackListener listener(settings_with_page());
  ASSERT_TRUE(listener.listen());
  ASSERT_GT(listener.port(), 0);
  EXPECT_EQ(listener.url(), "http://127.0.0.1:" + std::to_string(listener.port()));

  auto got = std::make_shared<std::optional<LoopbackRequest>>();
  Task<void> waiter = await_request(listener, got);
  HttpClient client;
  HttpRequest r;
  r.url = listener.url() + "/?code=4%2F0Ab&state=s1";
  HttpTransfer t = client.start(r);
  ASSERT_TRUE(pump_until([&] { return t.done() && waiter.done(); }));

  ASSERT_TRUE(got->has_value());
  const LoopbackRequest& req = **got;
  EXPECT_EQ(req.request_line, "GET /?code=4%2F0Ab&state=s1 HTTP/1.1");
  EXPECT_EQ(req.method, "GET");
  EXPECT_EQ(req.target, "/?code=4%2F0Ab&state=s1");
  EXPECT_EQ(req.path, "/");
  EXPECT_TRUE(req.has_query);
  // The query is handed over still percent-encoded: %2F is not turned into a slash, so decoding is
  // left to the reader of the request.
  EXPECT_EQ(req.query, "code=4%2F0Ab&state=s1");

  const HttpResponse& page = t.response();
  EXPECT_EQ(page.status, 200);
  EXPECT_EQ(page.body, PAGE);
  EXPECT_EQ(page.header("Content-Type"), "text/html");
  EXPECT_EQ(page.header("Content-Length"), std::to_string(std::string(PAGE).size()));
  EXPECT_EQ(page.header("Connection"), "close");
}

TEST(LoopbackListener, GathersARequestLineSplitAcrossSegments) {
  LoopbackListener listener(settings_with_page());
  ASSERT_TRUE(listener.listen());
  // The first piece ends in the middle of a parameter name and the blank line that ends the head
  // arrives alone, 60 ms apart, so a reader that parses after one recv() would see only
  // "openid.mo".
  RawClient browser(listener.port(), {"GET /?openid.mo", "de=id_res&x=1 HTTP/1.1\r\nHost: 127.0.0.1\r\n", "\r\n"}, 60);
  std::optional<LoopbackRequest> req;
  ASSERT_TRUE(pump_until([&] { return (req = listener.take_request()).has_value(); }));
  EXPECT_EQ(req->query, "openid.mode=id_res&x=1");
  ASSERT_TRUE(pump_until([&] { return browser.finished(); }));
  EXPECT_TRUE(browser.answer().starts_with("HTTP/1.1 200 OK\r\n"));
  EXPECT_TRUE(browser.answer().ends_with(PAGE));
}

TEST(LoopbackListener, EveryRequestGetsThePageInArrivalOrder) {
  LoopbackListener listener(settings_with_page());
  ASSERT_TRUE(listener.listen());
  {
    RawClient icon(listener.port(), {"GET /favicon.ico HTTP/1.1\r\n\r\n"});
    // Waiting for the first answer before the second client connects fixes the arrival order.
    // Neither request is taken until both are answered, so the listener has to queue them.
    ASSERT_TRUE(pump_until([&] { return icon.finished(); }));
    EXPECT_TRUE(icon.answer().ends_with(PAGE));
  }
  RawClient redirect(listener.port(), {"GET /?code=c9 HTTP/1.1\r\n\r\n"});
  ASSERT_TRUE(pump_until([&] { return redirect.finished(); }));

  const auto first = listener.take_request();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->path, "/favicon.ico");
  EXPECT_FALSE(first->has_query);
  const auto second = listener.take_request();
  ASSERT_TRUE(second);
  EXPECT_EQ(second->query, "code=c9");
  EXPECT_FALSE(listener.take_request());
}

TEST(LoopbackListener, SilentConnectionIsAnsweredAfterTheReadTimeout) {
  LoopbackListenerSettings s = settings_with_page();
  // The connection below sends nothing at all. The listener gives up on it after 0.2 seconds, well
  // inside the 3 seconds of the wait and the 5 seconds of the socket's own timeout.
  s.read_timeout_sec = 0.2;
  LoopbackListener listener(s);
  ASSERT_TRUE(listener.listen());
  const int fd = connect_to(listener.port());
  ASSERT_GE(fd, 0);
  std::optional<LoopbackRequest> req;
  ASSERT_TRUE(pump_until([&] { return (req = listener.take_request()).has_value(); }, 3.0));
  EXPECT_EQ(req->request_line, "");
  EXPECT_FALSE(req->has_query);
  char buffer[16];
  EXPECT_GT(::recv(fd, buffer, sizeof(buffer), 0), 0);  // the page, never a frozen frame
  ::close(fd);
}

TEST(LoopbackListener, RefusesEverythingOnceClosed) {
  LoopbackListener listener(settings_with_page());
  ASSERT_TRUE(listener.listen());
  const uint16_t port = listener.port();
  auto got = std::make_shared<std::optional<LoopbackRequest>>(LoopbackRequest{});
  Task<void> waiter = await_request(listener, got);
  {
    RawClient first(port, {"GET /?code=1 HTTP/1.1\r\n\r\n"});
    ASSERT_TRUE(pump_until([&] { return first.finished() && waiter.done(); }));
    EXPECT_TRUE(first.answer().starts_with("HTTP/1.1 200 OK"));
  }
  ASSERT_TRUE(got->has_value());
  EXPECT_EQ((*got)->query, "code=1");

  Task<void> second_waiter = await_request(listener, got);
  listener.close();
  EXPECT_FALSE(listener.listening());
  EXPECT_FALSE(second_waiter.done());  // resumed on the next frame, not inside close()
  // One frame is enough to resume the waiter that close() left pending, and it then overwrites the
  // earlier request in the slot with an empty one.
  Scheduler::main().advance_frame(0.001);
  ASSERT_TRUE(second_waiter.done());
  EXPECT_FALSE(got->has_value());

  EXPECT_EQ(connect_to(port), -ECONNREFUSED);
  Task<void> late = await_request(listener, got);
  EXPECT_TRUE(late.done());  // nothing to wait for any more
}

TEST(LoopbackListener, DestroyedListenerResumesItsWaiterEmpty) {
  auto listener = std::make_unique<LoopbackListener>();
  ASSERT_TRUE(listener->listen());
  // The slot starts out filled, so finding it empty at the end proves that the waiter ran and
  // stored an empty result.
  auto got = std::make_shared<std::optional<LoopbackRequest>>(LoopbackRequest{});
  Task<void> waiter = await_request(*listener, got);
  // Unlike close(), destruction resumes the waiter at once: it must be done on the next line, with
  // no frame advanced in between.
  listener.reset();
  ASSERT_TRUE(waiter.done());
  EXPECT_FALSE(got->has_value());
}

TEST(LoopbackListener, BoundsWhatItHolds) {
  LoopbackListenerSettings s = settings_with_page();
  s.max_request_bytes = 1024;
  s.max_connections = 2;
  LoopbackListener listener(s);
  ASSERT_TRUE(listener.listen());

  // A head that never ends is cut at the cap and answered.
  RawClient flood(listener.port(), {"GET /?code=" + std::string(5000, 'a') + " HTTP/1.1\r\n"});
  std::optional<LoopbackRequest> req;
  ASSERT_TRUE(pump_until([&] { return (req = listener.take_request()).has_value(); }));
  // The cut falls exactly at the cap: "GET /?code=" takes 11 of the 1024 bytes, which leaves 1013
  // of the 5000 letters.
  EXPECT_EQ(req->request_line.size(), 1024u);
  EXPECT_TRUE(req->query.starts_with("code=aaaa"));
  ASSERT_TRUE(pump_until([&] { return flood.finished(); }));
  EXPECT_TRUE(flood.answer().ends_with(PAGE));

  // Connections past the limit are closed unanswered.
  std::vector<int> idle;
  // The kernel completes these connections before the listener accepts them, so all three can be
  // opened from the test thread with no poll in between.
  for (int i = 0; i < 3; ++i) idle.push_back(connect_to(listener.port()));
  for (int i = 0; i < 5; ++i) listener.poll();
  char buffer[16];
  // A result of 0 is an orderly end of stream. A connection merely left waiting would give -1 when
  // the receive timeout ran out.
  EXPECT_EQ(::recv(idle[2], buffer, sizeof(buffer), 0), 0);
  for (int fd : idle) ::close(fd);
}

TEST(LoopbackListener, ReportsAPortThatIsTaken) {
  LoopbackListener first;
  ASSERT_TRUE(first.listen());
  LoopbackListener second;
  EXPECT_FALSE(second.listen(first.port()));
  EXPECT_FALSE(second.error().empty());
  EXPECT_FALSE(second.listening());
  EXPECT_EQ(second.port(), 0);
}

}  // namespace
