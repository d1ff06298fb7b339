// Long loads on the server over loopback: the live opponent ladder's random
// list over 100,000 boards, from 100 and then 1,000 kept-alive connections
// for ten minutes each, with no failed request and the 99th percentile
// answer under 50 ms. Each connection asks every 200 ms, as a crowd of
// players does (KELVARI_SOAK_PACE_MS). KELVARI_SOAK_SECONDS sets each phase's
// length (a few seconds for a local check); KELVARI_SOAK_CLIENT_THREADS the
// load client's threads (default 2); KELVARI_SOAK_ACCESS_LOG=0 turns the
// server's access log, and so its own times, off.
//
// The load client is event-driven: a few threads, each connection a timer.
// A request's time is counted from the moment it was due, not from when the
// client got round to sending it, so a late client or a connection still
// waiting for its previous answer counts against the result instead of
// quietly asking less often. Beside it the server's own access log gives
// each request's time inside the server (from its head arriving to its
// answer written), which tells the server's share of the tail apart from
// the kernel's and the client's.

#include <gtest/gtest.h>
#include <httplib.h>
#include <dirent.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <thread>
#include <vector>

#include "game/online/live_ladder_filters.h"
#include "game/run/run_data.h"
#include "server/auth_crypto.h"
#include "server/server_fixture.h"

namespace kelvari::testkit {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

constexpr int BOARDS = 100000;
constexpr double P99_LIMIT_MS = 50.0;
// An answer slower than this is a failure, not a latency.
constexpr auto ANSWER_TIMEOUT = std::chrono::seconds(10);
// Every connection is open and has had one answer before a phase starts.
constexpr auto WARMUP_LIMIT = std::chrono::seconds(60);

double env_number(const char* name, double fallback) {
  const char* text = std::getenv(name);
  const double value = text ? std::atof(text) : 0.0;
  return value > 0 ? value : fallback;
}

double phase_seconds() { return env_number("KELVARI_SOAK_SECONDS", 600.0); }
std::chrono::milliseconds pace() {
  return std::chrono::milliseconds(static_cast<int64_t>(env_number("KELVARI_SOAK_PACE_MS", 200)));
}
int client_threads() { return static_cast<int>(env_number("KELVARI_SOAK_CLIENT_THREADS", 2)); }
bool access_log_on() {
  const char* text = std::getenv("KELVARI_SOAK_ACCESS_LOG");
  return !text || std::string_view(text) != "0";
}

// Both ends of every connection live in this process.
void allow_files(rlim_t wanted) {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= wanted) return;
  limit.rlim_cur = std::min(wanted, limit.rlim_max);
  setrlimit(RLIMIT_NOFILE, &limit);
}

std::string load_average() {
  std::ifstream file("/proc/loadavg");
  std::string one, five, fifteen;
  file >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}

bool fill_boards(server::KelvariServer& srv) {
  const server::CollectionSpec* teams = srv.schema().find("teams");
  if (!teams) return false;
  const std::string stamp = server::RecordApi::timestamp_now();
  for (int start = 0; start < BOARDS; start += 1000) {
    auto status = srv.store().transact([&](server::RecordStore& unit) {
      for (int i = start; i < std::min(BOARDS, start + 1000); ++i) {
        Dict row = {{"id", server::random_id()},
                    {"created", stamp},
                    {"updated", stamp},
                    {"user_id", i % 10 == 0 ? "bot_soak_" + std::to_string(i % 50) : "u_soak_" + std::to_string(i)},
                    {"round", 1 + i % 20},
                    {"mmr", (i * 37) % 3000},
                    {"version", 27 + i % 2},
                    {"set_id", "starter"},
                    {"rank_tier", i % 7 == 0 ? "master" : "gold"},
                    {"team_data", {{"wins", i % 10}}}};
        if (auto s = unit.insert(*teams, row); s != server::StoreStatus::OK) return s;
      }
      return server::StoreStatus::OK;
    });
    if (status != server::StoreStatus::OK) return false;
  }
  return true;
}

constexpr std::string_view LADDER_PATH = "/api/collections/teams/records";

std::string ladder_target() {
  namespace live = online::live;
  auto run = RunData::create_new();
  run->active_set_id = "starter";
  run->faced_user_ids = {"u_soak_17", "u_soak_99"};
  const std::string filter =
      live::all_of({live::round_clause(7), live::window_clause(1200, 500), live::not_player_clause("soak_player"),
                    live::humans_clause(), live::not_quarantined_clause(), live::tier_clause("gold"),
                    live::endless_clause(run.get()), live::set_clause(run.get()), live::faced_strict_clause(*run),
                    live::version_clause(live::VersionMode::FLOOR)});
  return std::string(LADDER_PATH) + "?filter=" + httplib::detail::encode_query_param(filter) +
         "&sort=@random&perPage=5&skipTotal=1";
}

// What one client thread saw; only that thread writes it.
struct Tally {
  std::vector<float> from_due;   // answer time counted from when the request was due
  std::vector<float> from_send;  // ... from when it went out
  std::vector<float> lateness;   // how late it went out
  int64_t failed = 0;
  std::map<std::string, int64_t> failures;  // by reason
  void fail(const std::string& why) {
    ++failed;
    ++failures[why];
  }
};

// The schedule every connection of a phase follows.
struct Window {
  Clock::time_point start;
  Clock::time_point end;
  Clock::duration every;
};

// One kept-alive connection that asks at its own fixed times. Runs on one
// client thread's context only, so nothing in it needs a lock.
class Connection : public std::enable_shared_from_this<Connection> {
 public:
  Connection(asio::io_context& io, tcp::endpoint at, const http::request<http::empty_body>& request, Tally& tally)
      : _stream(io), _timer(io), _at(at), _request(request), _tally(tally) {}

  // Opens the connection and asks once, outside any window.
  void warm_up(std::function<void(bool)> done) {
    _warm_done = std::move(done);
    connect([self = shared_from_this()](bool ok) {
      if (!ok) {
        self->_tally.fail("warm-up connect");
        return self->finish_warmup(false);
      }
      self->exchange([self](bool answered) { self->finish_warmup(answered); });
    });
  }

  // Asks at `first`, then every `window.every`, for each time before the
  // window's end; `done` once the last answer is in.
  void follow(const Window& window, Clock::time_point first, std::function<void()> done) {
    _window = window;
    _due = first;
    _done = std::move(done);
    wait_for_due();
  }

 private:
  void finish_warmup(bool ok) {
    auto done = std::move(_warm_done);
    done(ok);
  }

  void connect(std::function<void(bool)> then) {
    _stream.expires_after(ANSWER_TIMEOUT);
    _stream.async_connect(_at, [self = shared_from_this(), then = std::move(then)](beast::error_code ec) {
      if (!ec) self->_stream.socket().set_option(tcp::no_delay(true), ec);
      then(!ec);
    });
  }

  void wait_for_due() {
    if (_due >= _window.end) {
      beast::error_code ec;
      _stream.socket().shutdown(tcp::socket::shutdown_both, ec);
      _stream.close();
      auto done = std::move(_done);
      return done();
    }
    _timer.expires_at(_due);
    _timer.async_wait([self = shared_from_this()](beast::error_code) { self->ask(); });
  }

  void ask() {
    _sent = Clock::now();
    auto counted = [self = shared_from_this()](bool ok) {
      const auto now = Clock::now();
      if (ok) {
        self->_tally.from_due.push_back(std::chrono::duration<float, std::milli>(now - self->_due).count());
        self->_tally.from_send.push_back(std::chrono::duration<float, std::milli>(now - self->_sent).count());
        self->_tally.lateness.push_back(std::chrono::duration<float, std::milli>(self->_sent - self->_due).count());
      }
      self->_due += self->_window.every;
      self->wait_for_due();
    };
    if (_stream.socket().is_open()) return exchange(std::move(counted));
    // A connection lost to an earlier failure is opened again, on this
    // request's time.
    connect([self = shared_from_this(), counted = std::move(counted)](bool ok) mutable {
      if (!ok) {
        self->_tally.fail("connect");
        return counted(false);
      }
      self->exchange(std::move(counted));
    });
  }

  // One request and its answer; a failure is counted here and closes the
  // connection.
  void exchange(std::function<void(bool)> then) {
    _stream.expires_after(ANSWER_TIMEOUT);
    http::async_write(_stream, _request,
                      [self = shared_from_this(), then = std::move(then)](beast::error_code ec, size_t) mutable {
                        if (ec) return self->failed("write: " + ec.message(), std::move(then));
                        self->_response.emplace();
                        self->_response->body_limit(1 << 20);
                        http::async_read(self->_stream, self->_buffer, *self->_response,
                                         [self, then = std::move(then)](beast::error_code read_ec, size_t) mutable {
                                           self->answered(read_ec, std::move(then));
                                         });
                      });
  }

  void answered(beast::error_code ec, std::function<void(bool)> then) {
    if (ec) return failed("read: " + ec.message(), std::move(then));
    const auto& answer = _response->get();
    if (answer.result_int() != 200) return failed("status " + std::to_string(answer.result_int()), std::move(then));
    if (answer.body().find("\"items\"") == std::string::npos) return failed("no items", std::move(then));
    if (!answer.keep_alive()) {
      beast::error_code ignored;
      _stream.socket().close(ignored);
    }
    then(true);
  }

  void failed(const std::string& why, std::function<void(bool)> then) {
    _tally.fail(why);
    beast::error_code ignored;
    _stream.socket().close(ignored);
    _buffer.clear();
    then(false);
  }

  beast::tcp_stream _stream;
  asio::steady_timer _timer;
  tcp::endpoint _at;
  const http::request<http::empty_body>& _request;
  Tally& _tally;
  beast::flat_buffer _buffer;
  std::optional<http::response_parser<http::string_body>> _response;
  Window _window{};
  Clock::time_point _due{};
  Clock::time_point _sent{};
  std::function<void(bool)> _warm_done;
  std::function<void()> _done;
};

// The load client: `threads` contexts, each run by one thread, the
// connections dealt out among them.
class LoadClient {
 public:
  LoadClient(int threads, int connections, tcp::endpoint at, const http::request<http::empty_body>& request)
      : _contexts(static_cast<size_t>(threads)), _tallies(static_cast<size_t>(threads)) {
    for (auto& io : _contexts) _guards.emplace_back(asio::make_work_guard(io));
    for (int i = 0; i < connections; ++i) {
      const size_t t = static_cast<size_t>(i % threads);
      _connections.push_back(std::make_shared<Connection>(_contexts[t], at, request, _tallies[t]));
      _context_of.push_back(t);
    }
    _thread_ids = std::vector<std::atomic<pid_t>>(static_cast<size_t>(threads));
    for (size_t t = 0; t < _contexts.size(); ++t)
      _threads.emplace_back([this, t] {
        _thread_ids[t] = gettid();
        _contexts[t].run();
      });
  }

  ~LoadClient() {
    _guards.clear();
    for (auto& t : _threads) t.join();
  }

  // Answers whether every connection opened and had its first answer.
  bool warm_up() {
    std::atomic<int> done{0}, ok{0};
    for (size_t i = 0; i < _connections.size(); ++i)
      asio::post(_contexts[_context_of[i]], [&, c = _connections[i]] {
        c->warm_up([&](bool good) {
          ok.fetch_add(good ? 1 : 0);
          done.fetch_add(1);
        });
      });
    const auto limit = Clock::now() + WARMUP_LIMIT;
    while (done.load() < static_cast<int>(_connections.size()) && Clock::now() < limit)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return ok.load() == static_cast<int>(_connections.size());
  }

  // Each connection's first time is spread over one period, as players'
  // clocks are; the phase ends once the last answer is in.
  void run(const Window& window) {
    std::atomic<int> left{static_cast<int>(_connections.size())};
    const auto n = static_cast<int64_t>(_connections.size());
    for (size_t i = 0; i < _connections.size(); ++i) {
      const auto first = window.start + window.every * static_cast<int64_t>(i) / n;
      asio::post(_contexts[_context_of[i]], [&, first, c = _connections[i]] {
        c->follow(window, first, [&] { left.fetch_sub(1); });
      });
    }
    std::this_thread::sleep_until(window.end);
    while (left.load() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }

  std::vector<pid_t> thread_ids() const {
    std::vector<pid_t> out;
    for (const auto& id : _thread_ids) out.push_back(id.load());
    return out;
  }

  Tally total() const {
    Tally out;
    for (const Tally& t : _tallies) {
      out.from_due.insert(out.from_due.end(), t.from_due.begin(), t.from_due.end());
      out.from_send.insert(out.from_send.end(), t.from_send.begin(), t.from_send.end());
      out.lateness.insert(out.lateness.end(), t.lateness.begin(), t.lateness.end());
      out.failed += t.failed;
      for (const auto& [why, count] : t.failures) out.failures[why] += count;
    }
    return out;
  }

 private:
  std::vector<asio::io_context> _contexts;
  std::vector<Tally> _tallies;
  std::vector<asio::executor_work_guard<asio::io_context::executor_type>> _guards;
  std::vector<std::shared_ptr<Connection>> _connections;
  std::vector<size_t> _context_of;
  std::vector<std::thread> _threads;
  std::vector<std::atomic<pid_t>> _thread_ids;
};

// Nanoseconds each thread of this process has run and has waited, ready,
// for a CPU (the kernel's scheduler statistics).
struct CpuTimes {
  std::map<pid_t, std::pair<int64_t, int64_t>> by_thread;
};

CpuTimes cpu_times() {
  CpuTimes out;
  if (DIR* tasks = opendir("/proc/self/task")) {
    while (dirent* entry = readdir(tasks)) {
      const pid_t tid = std::atoi(entry->d_name);
      if (tid <= 0) continue;
      std::ifstream stat(std::string("/proc/self/task/") + entry->d_name + "/schedstat");
      int64_t ran = 0, waited = 0;
      if (stat >> ran >> waited) out.by_thread[tid] = {ran, waited};
    }
    closedir(tasks);
  }
  return out;
}

// "ran 1.2 s, waited for a CPU 0.3 s" of the threads in `tids` (or of all
// others when `others`), between two readings.
std::string cpu_share(const CpuTimes& before, const CpuTimes& after, const std::vector<pid_t>& tids, bool others) {
  int64_t ran = 0, waited = 0;
  for (const auto& [tid, times] : after.by_thread) {
    const bool listed = std::find(tids.begin(), tids.end(), tid) != tids.end();
    if (listed == others) continue;
    auto was = before.by_thread.find(tid);
    const auto base = was == before.by_thread.end() ? std::pair<int64_t, int64_t>{0, 0} : was->second;
    ran += times.first - base.first;
    waited += times.second - base.second;
  }
  std::ostringstream out;
  out.precision(3);
  out << "ran " << static_cast<double>(ran) * 1e-9 << " s, waited for a CPU " << static_cast<double>(waited) * 1e-9
      << " s";
  return out.str();
}

// Milliseconds inside the server of the ladder requests logged past `from`
// in the access log.
std::vector<float> server_times(const std::filesystem::path& log, std::streamoff from) {
  std::vector<float> out;
  std::ifstream file(log);
  file.seekg(from);
  const std::string wanted = " path=" + std::string(LADDER_PATH) + " ";
  std::string line;
  while (std::getline(file, line)) {
    if (line.find(wanted) == std::string::npos) continue;
    const size_t at = line.find(" ms=");
    if (at != std::string::npos) out.push_back(std::strtof(line.c_str() + at + 4, nullptr));
  }
  return out;
}

std::streamoff bytes_in(const std::filesystem::path& path) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  return ec ? 0 : static_cast<std::streamoff>(size);
}

// The value below which the share `q` of `sorted` lies (0 for none).
double quantile(const std::vector<float>& sorted, double q) {
  return sorted.empty() ? 0.0 : sorted[static_cast<size_t>(static_cast<double>(sorted.size() - 1) * q)];
}

// "p50 0.61 p99 8.2 p99.9 12.0 max 31.4 ms"; sorts `values`.
std::string spread(std::vector<float>& values) {
  if (values.empty()) return "none";
  std::sort(values.begin(), values.end());
  auto at = [&](double q) { return quantile(values, q); };
  std::ostringstream out;
  out.precision(3);
  out << "p50 " << at(0.5) << " p90 " << at(0.9) << " p99 " << at(0.99) << " p99.9 " << at(0.999) << " max "
      << values.back() << " ms";
  return out.str();
}

TEST(ServerSoak, TheLiveLadderHoldsAtOneHundredAndOneThousandConnections) {
  allow_files(8192);
  TempDir dir;
  const std::filesystem::path access_log = dir.path() / "access.log";
  TestServer srv(dir.path(), [&](server::ServerConfig& c) {
    c.max_connections = 4000;
    // Kept whole: its times are read back after each phase.
    c.access_log = access_log_on();
    c.access_log_file = access_log;
    c.access_log_max_bytes = int64_t{1} << 40;
  });
  ASSERT_TRUE(fill_boards(srv.server()));
  const std::string token = srv.make_player("soak_player");
  http::request<http::empty_body> request{http::verb::get, ladder_target(), 11};
  request.set(http::field::host, "127.0.0.1");
  request.set(http::field::authorization, "Bearer " + token);
  request.keep_alive(true);
  const tcp::endpoint at(asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(srv.port()));
  const double seconds = phase_seconds();
  const auto every = std::chrono::duration_cast<Clock::duration>(pace());

  for (const int connections : {100, 1000}) {
    SCOPED_TRACE(std::to_string(connections) + " connections");
    LoadClient client(client_threads(), connections, at, request);
    ASSERT_TRUE(client.warm_up()) << "not every connection opened and had its first answer";
    // Let the warm-up's burst drain before the window opens.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const std::streamoff log_from = bytes_in(access_log);
    const std::string load_before = load_average();
    const CpuTimes cpu_before = cpu_times();
    Window window;
    window.start = Clock::now() + std::chrono::milliseconds(100);
    window.end = window.start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    window.every = every;
    client.run(window);
    Tally seen = client.total();
    const CpuTimes cpu_after = cpu_times();
    // The access line is written just after the answer; give the last ones
    // a moment.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    std::vector<float> inside = server_times(access_log, log_from);
    ASSERT_FALSE(seen.from_due.empty());
    const size_t answers = seen.from_due.size();
    const std::string due_spread = spread(seen.from_due);
    std::cout << connections << " connections, " << seconds << " s, " << client_threads()
              << " client threads: " << answers << " answers (" << static_cast<double>(answers) / seconds
              << " per second), " << seen.failed << " failed; load " << load_before << " -> " << load_average()
              << "\n  from due:    " << due_spread << "\n  from send:   " << spread(seen.from_send)
              << "\n  client late: " << spread(seen.lateness) << "\n  in server:   " << spread(inside) << " ("
              << inside.size() << " logged)\n  server threads: "
              << cpu_share(cpu_before, cpu_after, client.thread_ids(), true)
              << "\n  client threads: " << cpu_share(cpu_before, cpu_after, client.thread_ids(), false) << "\n";
    for (const auto& [why, count] : seen.failures) std::cout << "  failed: " << why << " x" << count << "\n";
    std::cout.flush();  // a ten-minute phase's figures show while the next one runs
    EXPECT_EQ(seen.failed, 0);
    EXPECT_LT(quantile(seen.from_due, 0.99), P99_LIMIT_MS);
  }
}

}  // namespace
}  // namespace kelvari::testkit
