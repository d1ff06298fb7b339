// The HTTP layer under hostile clients: bodies over the limit in any transfer
// coding, oversized headers, slow and idle connections, too many connections,
// concurrent password guesses, forged log lines and the modes of the files
// that hold secrets. Requests go over raw sockets where a well-behaved client
// library would not send them.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "engine/core/files.h"
#include "engine/core/log.h"
#include "server/server_fixture.h"

namespace kelvari::testkit {
namespace {

using Clock = std::chrono::steady_clock;

// A plain TCP connection that sends exactly what it is given.
class RawConnection {
 public:
  // Connects with a blocking call to the loopback address. On failure the descriptor goes back to
  // -1, which connected() reports and the destructor skips.
  explicit RawConnection(int port) {
    _fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(static_cast<uint16_t>(port));
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(_fd, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0) {
      ::close(_fd);
      _fd = -1;
    }
  }
  // The destructor is what ends the connection, so a test drops its clients by destroying these
  // objects.
  ~RawConnection() {
    if (_fd >= 0) ::close(_fd);
  }
  // A copy would close the same descriptor a second time, perhaps after the number was given to
  // another socket.
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;

  bool connected() const { return _fd >= 0; }

  // False once the server no longer takes bytes.
  bool send(const std::string& data) {
    size_t sent = 0;
    while (sent < data.size()) {
      // The kernel may take only part of the data, so the loop goes on from what was sent.
      // MSG_NOSIGNAL turns a write to a closed connection into an error return; a SIGPIPE would
      // end the whole test program.
      ssize_t n = ::send(_fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return false;
      sent += static_cast<size_t>(n);
    }
    return true;
  }

  // What arrives until a whole answer is in (head and Content-Length body),
  // the server closes, or `timeout` passes.
  std::string read_answer(std::chrono::milliseconds timeout) {
    std::string out;
    auto deadline = Clock::now() + timeout;
    while (!complete(out)) {
      // The time left is worked out anew on each pass, so a server that sends a few bytes at a
      // time cannot stretch the wait past the deadline.
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) break;
      pollfd p{_fd, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(left)) <= 0) break;
      char chunk[4096];
      ssize_t n = ::recv(_fd, chunk, sizeof chunk, 0);
      // Zero is an orderly close and a negative value an error such as a reset; both count as
      // closed. Bytes that came earlier are still returned.
      if (n <= 0) {
        _closed = true;
        break;
      }
      out.append(chunk, static_cast<size_t>(n));
    }
    return out;
  }

  // True when the server closed the connection within `timeout`.
  bool closed_within(std::chrono::milliseconds timeout) {
    // Reading also stops at a whole answer, so the result is false when one arrives before the
    // close has been read.
    read_answer(timeout);
    return _closed;
  }

 private:
  // Tells whether head and body are in. A head that ends at offset 40 with a Content-Length of 10
  // needs 40 + 4 + 10 = 54 bytes, the 4 being the blank line's own. The header name is matched in
  // this exact spelling.
  static bool complete(const std::string& text) {
    size_t end = text.find("\r\n\r\n");
    if (end == std::string::npos) return false;
    size_t at = text.find("Content-Length: ");
    // With no length in the head, the head alone is a whole answer. A match beyond the head's end
    // is body text and does not count.
    if (at == std::string::npos || at > end) return true;
    // The name, colon and space take 16 characters; the number ends at the carriage return, where
    // stoul stops.
    size_t length = std::stoul(text.substr(at + 16));
    return text.size() >= end + 4 + length;
  }

  int _fd = -1;
  // Set by read_answer and never cleared, so a close seen once holds for later calls.
  bool _closed = false;
};

// "HTTP/1.1 " is 9 characters long, so the code starts at index 9: "HTTP/1.1 413 ..." gives 413.
// An empty or foreign answer gives 0, which matches no expected status, so a timeout fails the
// test.
int status_of(const std::string& answer) {
  if (!answer.starts_with("HTTP/1.")) return 0;
  return std::atoi(answer.c_str() + 9);
}

// Frames data as one HTTP chunk, with its size in hexadecimal: 1024 bytes become "400", a line
// end, the data and a line end. Empty data would give the last chunk and end the body.
std::string chunk(const std::string& data) {
  char size[32];
  std::snprintf(size, sizeof size, "%zx\r\n", data.size());
  return size + data + "\r\n";
}

// Each line in `extra` must bring its own line end, since the blank line that closes the head is
// added straight after it.
std::string head(const std::string& method, const std::string& path, const std::string& token,
                 const std::string& extra = "") {
  std::string out = method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
  if (!token.empty()) out += "Authorization: Bearer " + token + "\r\n";
  return out + extra + "\r\n";
}

constexpr size_t BODY_LIMIT = 64 * 1024;

class LimitsTest : public ServerTest {
 protected:
  void SetUp() override {
    ServerTest::SetUp();
    // A skip or fatal failure in the base SetUp only returns from that function, so it has to be
    // checked here before a server is started.
    if (IsSkipped() || HasFatalFailure()) return;
    start([](server::ServerConfig& c) {
      c.max_body_bytes = BODY_LIMIT;
      // One second keeps the slow-client test short; that test allows 4 seconds for the close.
      c.header_timeout_seconds = 1;
      // Leaves room for the 200 slow connections and for the probes and writes made beside them,
      // so the cap is not what refuses them.
      c.max_connections = 300;
    });
    _token = srv().make_player("p1");
  }

  std::string _token;
};
KELVARI_ON_EVERY_STORE(LimitsTest);

TEST_P(LimitsTest, ChunkedBodiesOverTheLimitAreRefusedBeforeTheyEnd) {
  struct Case {
    const char* what;
    std::string path;
    bool with_token;
  };
  const Case cases[] = {
      {"a create with a token", "/api/collections/teams/records", true},
      {"a create without a token", "/api/collections/teams/records", false},
      {"a sign-in", "/api/collections/users/auth-with-password", false},
  };
  // Twice the limit, and no last chunk: a server that reads on to the end
  // never answers.
  std::string padding(1024, ' ');
  // The first chunk opens a JSON string and leaves it open, so the padding spaces that follow are
  // part of its value.
  std::string body = chunk(R"({"user_id": "p1", "round": 1, "team_data": {"x": ")");
  while (body.size() < 2 * BODY_LIMIT) body += chunk(padding);
  for (const auto& c : cases) {
    RawConnection raw(srv().port());
    ASSERT_TRUE(raw.connected());
    // The results of these sends are not checked: the server may refuse and stop reading before
    // the whole body is out. Only the answer counts.
    raw.send(head("POST", c.path, c.with_token ? _token : "",
                  "Content-Type: application/json\r\nTransfer-Encoding: chunked\r\n"));
    raw.send(body);
    std::string answer = raw.read_answer(std::chrono::seconds(5));
    EXPECT_EQ(status_of(answer), 413) << c.what << ": " << answer.substr(0, 200);
  }
  // None of the refused creates left a row, not even the one with a valid token.
  EXPECT_EQ(dict_int(srv().list("teams", {}, _token).body, "totalItems"), 0);

  // A chunked body within the limit is read whole.
  RawConnection raw(srv().port());
  raw.send(head("POST", "/api/collections/teams/records", _token,
                "Content-Type: application/json\r\nTransfer-Encoding: chunked\r\n"));
  // The JSON is split between two chunks, so it parses only once they are joined.
  raw.send(chunk(R"({"user_id": "p1", )") + chunk(R"("round": 4})") + "0\r\n\r\n");
  std::string answer = raw.read_answer(std::chrono::seconds(5));
  EXPECT_EQ(status_of(answer), 200) << answer;
  EXPECT_EQ(dict_int(srv().list("teams", {}, _token).body, "totalItems"), 1);
}

TEST_P(LimitsTest, DeclaredLengthsOverTheLimitAndHugeHeadersAreRefusedAtOnce) {
  RawConnection declared(srv().port());
  // Declares 256 MiB and sends none of it, so the refusal can rest only on the declared length.
  declared.send(head("POST", "/api/collections/teams/records", _token,
                     "Content-Type: application/json\r\nContent-Length: 268435456\r\n"));
  EXPECT_EQ(status_of(declared.read_answer(std::chrono::seconds(5))), 413);

  RawConnection headers(srv().port());
  headers.send(head("GET", "/api/health", "", "X-Padding: " + std::string(64 * 1024, 'x') + "\r\n"));
  EXPECT_EQ(status_of(headers.read_answer(std::chrono::seconds(5))), 431);

  // A POST with neither a length nor chunks has no body: it is answered at
  // once, not after a wait for bytes that never come.
  RawConnection bare(srv().port());
  bare.send(head("POST", "/api/collections/users/auth-refresh", _token));
  std::string answer = bare.read_answer(std::chrono::seconds(3));
  EXPECT_EQ(status_of(answer), 200) << answer;
}

TEST_P(LimitsTest, SlowAndIdleClientsHoldNoWorkerAndAreCutOff) {
  // Many more than there are worker threads, each sending half a head.
  std::vector<std::unique_ptr<RawConnection>> slow;
  for (int i = 0; i < 200; ++i) {
    slow.push_back(std::make_unique<RawConnection>(srv().port()));
    ASSERT_TRUE(slow.back()->connected());
    // The head breaks off inside a header value, with no blank line, so the server has no whole
    // request to answer.
    slow.back()->send("GET /api/health HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ");
  }
  for (int i = 0; i < 5; ++i) {
    RawConnection probe(srv().port());
    probe.send(head("GET", "/api/health", ""));
    auto start = Clock::now();
    std::string answer = probe.read_answer(std::chrono::seconds(2));
    EXPECT_EQ(status_of(answer), 200) << "probe " << i << " while 200 clients trickle their headers";
    // A later value under the same name replaces the earlier one, so the report keeps the last
    // probe's time.
    RecordProperty(
        "probe_ms",
        static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count()));
  }
  // Writes go on too.
  EXPECT_EQ(srv().post("/api/collections/teams/records", {{"user_id", "p1"}, {"round", 2}}, _token).status, 200);
  // A head that has not arrived within its time closes the connection.
  for (auto& connection : slow) {
    // The send may fail because the server has already closed the connection, which is the result
    // wanted here, so it is not checked.
    connection->send("y");
    EXPECT_TRUE(connection->closed_within(std::chrono::seconds(4)));
  }
}

TEST(ServerConnections, ConnectionsPastTheCapAreRefusedCleanly) {
  TempDir dir;
  TestServer srv(dir.path(), [](server::ServerConfig& c) { c.max_connections = 20; });
  // The start-up probe's connection may still be closing.
  wait_until([&] { return srv.server().open_connections() == 0; }, std::chrono::seconds(2));
  std::vector<std::unique_ptr<RawConnection>> held;
  for (int i = 0; i < 20; ++i) held.push_back(std::make_unique<RawConnection>(srv.port()));
  // A connect can succeed before the server has counted the connection, so the test waits for the
  // count to reach the cap before it tries one more.
  wait_until([&] { return srv.server().open_connections() >= 20; }, std::chrono::seconds(2));
  ASSERT_EQ(srv.server().open_connections(), 20);

  RawConnection extra(srv.port());
  extra.send(head("GET", "/api/health", ""));
  std::string answer = extra.read_answer(std::chrono::seconds(3));
  EXPECT_EQ(status_of(answer), 503) << answer;
  EXPECT_NE(answer.find("too many open connections"), std::string::npos) << answer;

  // Destroying the connections closes them. The request below needs a free place, so the count
  // must first fall back to zero.
  held.clear();
  wait_until([&] { return srv.server().open_connections() == 0; }, std::chrono::seconds(2));
  EXPECT_EQ(srv.get("/api/health").status, 200);
}

class ServerSignInRace : public ServerTest {};
KELVARI_ON_EVERY_STORE(ServerSignInRace);

TEST_P(ServerSignInRace, ConcurrentWrongPasswordsVerifyNoMoreThanTheLimit) {
  TestServer& srv = start([](server::ServerConfig& c) {
    // A real hashing cost, so that guesses overlap while they are checked.
    c.password_cost = {2, 4096};
    // Room for all 100 guesses to queue, so none is turned away for a full queue and lands in
    // `other`.
    c.max_queued_hashes = 200;
    c.sign_in_limits.max_per_identity = 5;
    // Well above the 100 guesses, which share one address, so a 429 comes from the limit on the
    // identity.
    c.sign_in_limits.max_per_address = 1000;
  });
  srv.make_account("gina");
  std::atomic<int> wrong{0}, limited{0}, other{0};
  std::vector<std::thread> guessers;
  for (int i = 0; i < 100; ++i) {
    guessers.emplace_back([&, i] {
      int status = srv.post("/api/collections/users/auth-with-password",
                            {{"identity", "gina"}, {"password", "guess " + std::to_string(i)}})
                       .status;
      (status == 400 ? wrong : status == 429 ? limited : other)++;
    });
  }
  for (auto& t : guessers) t.join();
  // A server that counted a guess only after its hash was checked would let overlapping guesses
  // through together, and this would pass 5.
  EXPECT_LE(wrong.load(), 5);
  EXPECT_EQ(wrong + limited, 100);
  EXPECT_EQ(other.load(), 0);
}

TEST_P(ServerSignInRace, AFullHashingQueueIsRefusedAtOnce) {
  TestServer& srv = start([](server::ServerConfig& c) {
    c.password_cost = {2, 32768};
    // One hash at a time and no place to wait: a request that needs a hash while another is
    // running has to be refused.
    c.max_parallel_hashes = 1;
    c.max_queued_hashes = 0;
    c.threads = 16;
    // Both limits are far above the 16 requests, so sign-in limiting plays no part in the answers.
    c.sign_in_limits.max_per_identity = 1000;
    c.sign_in_limits.max_per_address = 1000;
  });
  srv.make_account("hank");
  // Sign-ins and account creations alike; a refusal says when to come back.
  std::atomic<int> busy{0}, answered{0}, unhinted{0};
  std::vector<std::thread> clients;
  for (int i = 0; i < 16; ++i)
    clients.emplace_back([&, i] {
      // Each creation has its own name, so none is refused as a duplicate.
      const std::string name = "newcomer" + std::to_string(i);
      Reply reply =
          i % 2 == 0
              ? srv.post("/api/collections/users/auth-with-password",
                         {{"identity", "hank"}, {"password", "correct horse"}})
              : srv.post("/api/collections/users/records",
                         {{"username", name}, {"password", "correct horse"}, {"passwordConfirm", "correct horse"}});
      (reply.status == 503 ? busy : answered)++;
      if (reply.status == 503 && reply.retry_after != "1") ++unhinted;
    });
  for (auto& t : clients) t.join();
  EXPECT_GT(busy.load(), 0);
  EXPECT_GT(answered.load(), 0);
  EXPECT_EQ(unhinted.load(), 0);
  // Once the rush is over, the same sign-in goes through: the refusals left the hashing slot free.
  EXPECT_EQ(srv.post("/api/collections/users/auth-with-password", {{"identity", "hank"}, {"password", "correct horse"}})
                .status,
            200);
}

TEST(ServerAccessLog, EscapesPathsSoNoLineCanBeForged) {
  TempDir dir;
  LogCapture capture;
  TestServer srv(dir.path(), [](server::ServerConfig& c) { c.access_log = true; });
  // Decoded, %0A is a line break and %20 a space, so a path logged as decoded would put a second,
  // made-up access line into the log.
  EXPECT_EQ(srv.get("/api/collections/x%0AAccess:%20method=GET%20path=/forged/records").status, 404);
  srv.stop();
  bool seen = false;
  for (const auto& line : capture.lines()) {
    EXPECT_EQ(line.text.find('\n'), std::string::npos) << line.text;
    if (line.text.find("path=/api/collections/x%0AAccess:%20method=GET%20path=/forged/records status=404") !=
        std::string::npos)
      seen = true;
  }
  EXPECT_TRUE(seen);
}

TEST(ServerAccessLog, AFileOfItsOwnIsMovedAsideAtItsSize) {
  TempDir dir;
  TestServer srv(dir.path(), [&](server::ServerConfig& c) {
    c.access_log = true;
    c.access_log_file = dir / "access.log";
    c.access_log_max_bytes = 4096;
  });
  // The move shows only if 80 lines outgrow 4096 bytes, which takes more than 51 bytes a line.
  for (int i = 0; i < 80; ++i) ASSERT_EQ(srv.get("/api/health").status, 200);
  srv.stop();
  namespace fs = std::filesystem;
  for (const char* name : {"access.log", "access.log.1"}) {
    ASSERT_TRUE(fs::exists(dir / name)) << name;
    // The limit holds for the file moved aside too, so the move has to come before the line that
    // would pass it.
    EXPECT_LE(fs::file_size(dir / name), 4096u) << name;
    EXPECT_EQ(fs::status(dir / name).permissions() & (fs::perms::group_all | fs::perms::others_all), fs::perms::none);
    auto text = read_text_file(dir / name);
    ASSERT_TRUE(text.has_value());
    EXPECT_NE(text->find("Z method=GET path=/api/health status=200"), std::string::npos) << *text;
  }
}

TEST(ServerFiles, DatabaseAndSecretsAreTheServerUsersAlone) {
  TempDir dir;
  {
    TestServer srv(dir.path());
    srv.make_account("ivy");  // the journal files exist once something was written
    namespace fs = std::filesystem;
    // Checked while the server runs, since SQLite normally removes the -wal file when the last
    // connection closes.
    for (const char* name : {"kelvari.db", "kelvari.db-wal", "token_secret"}) {
      ASSERT_TRUE(fs::exists(dir / name)) << name;
      auto perms = fs::status(dir / name).permissions();
      EXPECT_EQ(perms & (fs::perms::group_all | fs::perms::others_all), fs::perms::none) << name;
    }
  }
  // A database left readable by an older start is tightened.
  std::filesystem::permissions(dir / "kelvari.db", std::filesystem::perms::others_read,
                               std::filesystem::perm_options::add);
  TestServer again(dir.path());
  // Only the bits for others are tested, as a read bit for others is what was added above.
  EXPECT_EQ(std::filesystem::status(dir / "kelvari.db").permissions() & std::filesystem::perms::others_all,
            std::filesystem::perms::none);
}

TEST(ServerPercentDecoding, DecodesEscapesAndKeepsMalformedOnes) {
  const std::pair<const char*, const char*> cases[] = {
      {"a%20b", "a b"}, {"a+b", "a b"}, {"%41%4a%4A", "AJJ"}, {"100%", "100%"}, {"%zz%4", "%zz%4"}, {"%0A", "\n"},
  };
  // With true, a plus sign becomes a space. In "%zz%4" the first escape has no hex digits and the
  // second is cut short, so both stay as written.
  for (const auto& [in, out] : cases) EXPECT_EQ(server::percent_decode(in, true), out) << in;
  EXPECT_EQ(server::percent_decode("a+b", false), "a+b");
  // The percent sign is escaped as well, so "%z" becomes "%25z" and cannot be taken for an escape
  // made by the log. The byte 0x80 is escaped too, as it lies outside ASCII.
  EXPECT_EQ(server::escape_for_log("/x\n\"y\" %z\x80"), "/x%0A%22y%22%20%25z%80");
}

}  // namespace
}  // namespace kelvari::testkit
